#pragma once
#include <cstdint>

#include "demo/runtime/platform.h"
#include "demo/timeline/demo_state.h"
#include "demo/timeline/timeline.h"

// The counts of a show's loop, and where its passes stand.
struct LoopStats {
    int64_t passes = 0;
    int64_t drawnFrames = 0;
    int64_t catchUpSteps = 0;
    int64_t mostCatchUpInOnePass = 0;
    // The last catch-up was cut short by the platform with the clock still
    // ahead.
    bool catchUpPending = false;
    // The last refresh pass drew nothing (see runRefreshPass).
    bool lastPassUndrawn = false;
    // Frame 7402 was reached: nothing more is drawn.
    bool showEnded = false;
};

// One show: its state, the platform it runs on and its loop's counts. A
// front end makes one, fills in the platform (and the state's host-set
// values, gentle and lineScale), opens it and runs it; a fresh Show is a
// fresh show.
struct Show {
    DemoState state;
    Platform platform;
    LoopStats stats;
};

// The start-up into a current GL context of width x height: viewport and
// projection fitted, every picture uploaded with the loading screen, the
// greeting tiles, the music started. False when platform.fail came back
// instead of ending the process.
bool openShow(Show& show, int width, int height);

// One timeline frame at state.frameCounter: drawn, or a catch-up step, run
// unseen. ShowEnded where frame 7402 was reached (nothing run).
TimelineStep stepShow(Show& show, bool drawn);

// Every frame up to, not including, `frame`, unseen, as a show played from
// the start with every frame drawn would run them, so that `frame` comes
// out exactly as there (see runUpTo). ShowEnded where the show's end came
// first.
TimelineStep runShowUpTo(Show& show, int32_t frame);

// The main loop (main_loop.cpp). Each ends the show's part in it with
// stats.showEnded set where frame 7402 was reached.
//
// The catch-up steps while the clock is ahead of the timeline by more than
// slackMs, as long as the platform lets them go on. False when the show
// ended.
bool runCatchUpSteps(Show& show, double slackMs = 0.0);
// One pass's work without its wait: a drawn frame, swapped, then the
// catch-up steps. False when the show ended.
bool runOnePass(Show& show, double slackMs = 0.0);
// One pass on a display refresh, for a platform that hands control back
// after each (the browser). Nothing before the next frame's moment; a
// catch-up the platform cut short goes on first, but a pass that only
// caught up is followed by one that draws, so a machine that cannot keep up
// still shows the show moving instead of standing on one picture. Only a
// show more than a frame behind catches up: a frame a refresh shows late
// is not stepped over. False when the show ended.
bool runRefreshPass(Show& show);
// Passes until a quit message, Escape while active, or the show's end,
// each paced to start 20 ms after the last. Returns the loop's exit status
// (0).
int runShow(Show& show);
