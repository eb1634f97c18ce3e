#include <algorithm>

#include "demo/runtime/show.h"

namespace {

double clockMs(const Show& show) {
    return show.platform.clockMs ? show.platform.clockMs() : 0.0;
}

// When the next frame to run is due on the clock.
double dueMs(const Show& show) {
    return static_cast<double>(show.state.frameCounter) * kFrameMs;
}

} // namespace

bool runCatchUpSteps(Show& show, double slackMs) {
    // Advance the timeline without drawing while the clock is ahead of it,
    // so the pictures keep to the music on a slow machine.
    LoopStats& s = show.stats;
    int64_t steps = 0;
    s.catchUpPending = false;
    for (;;) {
        const double target = dueMs(show) + slackMs;
        if (!(clockMs(show) > target)) {
            break;
        }
        if (show.platform.catchUpMayGoOn && !show.platform.catchUpMayGoOn()) {
            s.catchUpPending = true;
            break;
        }
        if (stepShow(show, false) == TimelineStep::ShowEnded) {
            s.showEnded = true;
            return false;
        }
        ++s.catchUpSteps;
        ++steps;
        if (!(clockMs(show) > target)) {
            break;
        }
    }
    s.mostCatchUpInOnePass = std::max(s.mostCatchUpInOnePass, steps);
    return true;
}

bool runOnePass(Show& show, double slackMs) {
    if (stepShow(show, true) == TimelineStep::ShowEnded) {
        show.stats.showEnded = true;
        return false;
    }
    ++show.stats.drawnFrames;
    if (show.platform.swapBuffers) {
        show.platform.swapBuffers();
    }
    return runCatchUpSteps(show, slackMs);
}

bool runRefreshPass(Show& show) {
    // A frame late by less than one frame is drawn at the next refresh, not
    // stepped over: refreshes come at their own pace (every 16.7 ms at
    // 60 Hz), so a pass that draws a frame late would otherwise skip the
    // next, which the next refresh could still show nearly on time.
    constexpr double kSlackMs = kFrameMs;
    LoopStats& s = show.stats;
    if (s.catchUpPending && !s.lastPassUndrawn) {
        s.lastPassUndrawn = true;
        return runCatchUpSteps(show, kSlackMs);
    }
    if (!s.catchUpPending && clockMs(show) < dueMs(show)) {
        return true; // not due: the next refresh looks again
    }
    s.lastPassUndrawn = false;
    ++s.passes;
    return runOnePass(show, kSlackMs);
}

int runShow(Show& show) {
    const Platform& p = show.platform;
    for (;;) {
        ++show.stats.passes;
        const PumpResult message = p.pumpOneMessage ? p.pumpOneMessage() : PumpResult::NoMessage;
        if (message == PumpResult::Quit) {
            return 0;
        }
        if (message == PumpResult::Handled) {
            continue; // every waiting message is handled before the next frame
        }
        if (p.isActive && !p.isActive()) {
            continue; // minimized: the clock runs on, nothing is drawn
        }
        if (p.escapeHeld && p.escapeHeld()) {
            return 0;
        }
        const double t0 = clockMs(show);
        if (!runOnePass(show)) {
            return 0;
        }
        // Paced by the platform's wait for the next frame's start; with none
        // (capture, tests) the passes run back to back.
        if (p.waitUntil) {
            p.waitUntil(t0 + kFrameMs);
        }
    }
}
