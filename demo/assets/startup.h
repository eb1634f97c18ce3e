#pragma once
#include <string>

struct DemoState;
struct Platform;

// Fixed GL state, every picture into the texture table with the loading
// screen, the greeting tiles, then the music. Needs a current GL context.
// Returns true; false when platform.fail came back instead of ending the
// process (a capture, the page, tests).
bool startDemo(DemoState& state, const Platform& platform);
// The GL state the show runs in (shading, clear values, depth test), as the
// start-up sets it after its first clear; the tests' harness sets it too.
void applyStartupGlState();

// One loading frame with the bar at percent (0 to 100), swapped to screen,
// then the buffers cleared for the next.
void drawLoadingScreen(const DemoState& state, float percent, const Platform& platform);

// Why music of length sample frames at the mixing rate is cut short of the
// show ("cut short: 1:02 of music for a 2:28 show, silent after"), or empty.
std::string musicCutShort(unsigned length);
