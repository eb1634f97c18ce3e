#pragma once
#include <cstdint>
#include <functional>

enum class PumpResult { NoMessage, Handled, Quit };

// What the show needs from the machine it runs on, and all of it: each front
// end fills in one record (demo/desktop over SDL, the page over the browser,
// democap and the tests over EGL) and hands it to the show (show.h). Every
// member may be left empty; an empty one does what its comment says, so
// Platform{} is a null platform: no window, no events, a clock that stands
// at 0, nothing said. The show itself never prints or ends the process:
// each front end says what it is told in its own name.
struct Platform {
    // --- the picture
    // Shows the frame just drawn (the loading screen's frames and the
    // loop's). Empty: nothing to show.
    std::function<void()> swapBuffers;
    // Frames run for their state alone begin (true) and end (false): a
    // platform whose GL can skip the drawing itself (the page's WebGL) turns
    // it off. Empty: such frames are drawn on one pixel, never seen.
    std::function<void(bool unseen)> setUnseen;

    // --- the clock and the loop's pacing
    // Milliseconds on the show's clock: frame N is due at N x 20 ms. Empty:
    // the clock stands at 0, so the loop never catches up.
    std::function<double()> clockMs;
    // Waits until the clock reaches ms (the desktop spins). Empty: no wait,
    // as on a host paced by the display's refresh.
    std::function<void(double ms)> waitUntil;
    // Asked before each catch-up step: a host that must hand control back
    // soon (the browser shows nothing until a pass returns) says no when its
    // time is up, and the next pass goes on from there. Empty: no limit.
    std::function<bool()> catchUpMayGoOn;

    // --- events
    // Takes one waiting message, if any, and handles it. Empty: none ever.
    std::function<PumpResult()> pumpOneMessage;
    // False while minimized: the clock runs on, nothing is drawn. Empty: active.
    std::function<bool()> isActive;
    // Escape held now, or pressed while active even if already released.
    // Empty: never.
    std::function<bool()> escapeHeld;

    // --- the start-up's outcome
    // The start-up cannot go on (no sound, no music, no memory for the
    // greeting tiles); reason is one line saying which. The front end
    // decides what follows (the demo says so in a box and ends, a capture
    // goes on without sound). The start-up stops there (false) once it
    // returns. Empty: the start-up only stops.
    std::function<void(int status, const char* reason)> fail;
    // A file the show goes on without, wholly or in part, and why: a picture
    // "missing" or "not a picture it can read" (drawn blank), or music that
    // ends before the show does (silent after; why says where). Empty:
    // not said.
    std::function<void(const char* path, const char* why)> fileMissing;

    // --- observers, for a front end's counts and the tests
    // A timeline frame is about to run, drawn or as a catch-up step.
    std::function<void(int32_t frame, bool drawn)> frameRun;
    // A picture (or the spot) went into slot; made says whether a texture
    // was made.
    std::function<void(int slot, bool made)> textureLoaded;
    // A loading frame at percent is drawn, just before its swap.
    std::function<void(float percent)> loadingFrameDrawn;
};
