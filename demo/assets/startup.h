#pragma once
#include <functional>

struct DemoState;

// What the start-up sequence needs from the platform.
struct StartupHooks {
    // Shows the finished loading frame (the window's buffer swap).
    std::function<void()> swapBuffers;
    // The sound cannot start or the music cannot load; reason is one line
    // saying which. The front end decides what follows (the demo says so in
    // a box and ends, a capture goes on without sound); empty: print it and
    // exit with status.
    std::function<void(int status, const char* reason)> fail;

    // A file the show goes on without, wholly or in part, and why: a
    // picture "missing" or "not a picture it can read" (drawn blank), or
    // music that ends before the show does (silent after; why says where).
    // Empty: said on stderr.
    std::function<void(const char* path, const char* why)> fileMissing;

    // Optional observers, so the order of the sequence can be checked.
    // A picture (or the spot) went into slot; made says whether a texture
    // was made.
    std::function<void(int slot, bool made)> textureLoaded;
    // A loading frame at percent is drawn, just before its swap.
    std::function<void(float percent)> frameDrawn;
};

// Fixed GL state, every picture into the texture table with the loading
// screen, the greeting tiles, then the music. Needs a current GL context.
// Returns true; false when hooks.fail came back instead of ending the
// process (a capture, the page, tests).
bool startDemo(DemoState& state, const StartupHooks& hooks);
// The GL state the show runs in (shading, clear values, depth test), as the
// start-up sets it after its first clear; the tests' harness sets it too.
void applyStartupGlState();

// One loading frame with the bar at percent (0 to 100), swapped to screen,
// then the buffers cleared for the next.
void drawLoadingScreen(const DemoState& state, float percent, const StartupHooks& hooks);
