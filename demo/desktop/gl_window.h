#pragma once
#include "demo/runtime/frame_clock.h"
#include "demo/runtime/platform.h"

// The demo's one window and its GL context (over SDL), current and with its
// viewport set, ready for the start-up. False after a failure that has
// already been reported (box and stderr) and cleaned up.
bool openDemoWindow(const char* title, int width, int height, int bits, bool fullscreenRequested);
// True when opening failed because the user answered No to the windowed
// fallback question (a choice, not an error).
bool demoDeclinedWindowed();
// Restores the display mode and releases context and window.
void closeDemoWindow();

// Takes one waiting event and handles it as the window procedure would.
PumpResult pumpDemoMessage();
void swapDemoBuffers();

bool demoWindowActive();
// The performance counter and millisecond timer, for the frame clock.
TimerReading readDemoTimers();
// Escape held, or pressed while the window was active since the show began.
bool demoEscapeRequested();
// Held flag by Windows virtual-key code (0 to 255); false outside that range.
bool demoKeyHeld(int virtualKey);

// Virtual-key code of an SDL key, or 0 for keys that have none.
int virtualKeyFromSdl(int sdlKeycode);

constexpr int kVirtualKeyEscape = 0x1B;
