#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "demo/runtime/show.h"
#include "tests/support/gl_harness.h"

namespace {

// The real show, its frames drawn small, on a platform with a fake clock:
// time moves only by the cost of each frame, by waiting, and by passes
// spent minimized. The platform is all the loop sees of a front end.
class FakeClockShow : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        gl.applyStartupState();
        Platform& p = show->platform;
        p.clockMs = [this] { return now; };
        p.frameRun = [this](int32_t, bool drawn) {
            now += drawn ? drawCostMs : skipCostMs;
            skips += drawn ? 0 : 1;
        };
        p.setUnseen = [this](bool on) { unseenRuns += on ? 1 : 0; };
        p.swapBuffers = [this] { ++swaps; };
        p.waitUntil = [this](double ms) { now = std::max(now, ms); };
        p.pumpOneMessage = [this] {
            if (!active) {
                now += 1.0; // the platform keeps pumping while minimized
            }
            return script ? script(*this) : PumpResult::NoMessage;
        };
        p.isActive = [this] { return active; };
        p.escapeHeld = [this] { return escape; };
        p.catchUpMayGoOn = [this] { return stepsAllowed < 0 || stepsAllowed-- > 0; };
    }
    int32_t counter() const { return show->state.frameCounter; }
    LoopStats& stats() { return show->stats; }
    // A fresh show on the same platform, at 0 on the clock.
    void freshShow() {
        Platform platform = show->platform;
        show = std::make_unique<Show>();
        show->platform = platform;
        now = 0.0;
    }

    GlHarness gl{16, 12};
    std::unique_ptr<Show> show = std::make_unique<Show>();
    double now = 0.0;
    double drawCostMs = 5.0;
    double skipCostMs = 0.0;
    bool active = true;
    bool escape = false;
    int swaps = 0;
    int skips = 0;         // frames run as catch-up steps
    int unseenRuns = 0;    // stretches of frames run for their state alone
    int stepsAllowed = -1; // catch-up steps until the platform's time is up; -1: no limit
    // Called on every pump; may change active/escape or ask to quit.
    std::function<PumpResult(FakeClockShow&)> script;
};

TEST_F(FakeClockShow, FastFramesArePacedAtFiftyPerSecondWithoutCatchUp) {
    drawCostMs = 5.0;
    EXPECT_EQ(runShow(*show), 0);
    EXPECT_TRUE(stats().showEnded);
    EXPECT_EQ(stats().catchUpSteps, 0);
    EXPECT_EQ(stats().drawnFrames, 7402); // frames 0 to 7401; the call for 7402 ends the show
    EXPECT_EQ(swaps, 7402);
    EXPECT_NEAR(now, 7402 * 20.0 + 5.0, 0.001);
}

TEST_F(FakeClockShow, SlowFramesCatchUpAndTheShowStillEndsOnTime) {
    drawCostMs = 45.0;
    skipCostMs = 0.5;
    EXPECT_EQ(runShow(*show), 0);
    EXPECT_TRUE(stats().showEnded);
    EXPECT_EQ(stats().drawnFrames + stats().catchUpSteps, 7402);
    // Each pass draws one frame and runs one or two catch-up steps.
    EXPECT_GE(stats().catchUpSteps, stats().drawnFrames);
    EXPECT_LE(stats().catchUpSteps, 2 * stats().drawnFrames);
    EXPECT_LE(stats().mostCatchUpInOnePass, 2);
    EXPECT_EQ(unseenRuns, skips); // each catch-up step unseen, no drawn frame
    // 7402 frames of 20 ms: the end lands at 148.04 s of clock time.
    EXPECT_NEAR(now, 148040.0, 50.0);
}

TEST_F(FakeClockShow, TenSecondsMinimizedAreCaughtUpInOnePass) {
    drawCostMs = 5.0;
    bool minimized = false;
    bool restored = false;
    int64_t counterWhenMinimized = 0;
    int64_t counterAfterRestore = -1;
    int drawnAfterRestore = 0;
    script = [&](FakeClockShow& h) {
        if (!minimized && h.now >= 2000.0) {
            minimized = true;
            h.active = false;
            counterWhenMinimized = h.counter();
            return PumpResult::Handled;
        }
        if (minimized && !restored && h.now >= 12000.0) {
            restored = true;
            h.active = true;
            drawnAfterRestore = h.swaps;
            return PumpResult::Handled;
        }
        if (restored && counterAfterRestore < 0 && h.swaps == drawnAfterRestore + 1) {
            counterAfterRestore = h.counter(); // after the first pass since restoring
        }
        return PumpResult::NoMessage;
    };
    runShow(*show);
    ASSERT_TRUE(restored);
    EXPECT_EQ(counterWhenMinimized, 100);
    // One drawn frame, then about 500 catch-up steps in that same pass.
    EXPECT_GE(stats().mostCatchUpInOnePass, 495);
    EXPECT_LE(stats().mostCatchUpInOnePass, 505);
    EXPECT_NEAR(static_cast<double>(counterAfterRestore), 12000.0 / 20.0, 3.0);
    EXPECT_TRUE(stats().showEnded);
}

// The browser's platform stops a pass's catch-up when its time is up; the next
// call goes on from the frame it stopped at, without a drawn frame between.
TEST_F(FakeClockShow, APlatformsTimeLimitCutsTheCatchUpShortAndTheNextCallGoesOn) {
    skipCostMs = 0.5;
    now = 10000.0; // 500 frames behind
    stepsAllowed = 100;
    ASSERT_TRUE(runOnePass(*show));
    EXPECT_EQ(stats().drawnFrames, 1);
    EXPECT_EQ(stats().catchUpSteps, 100);
    EXPECT_TRUE(stats().catchUpPending);
    int calls = 0;
    while (stats().catchUpPending && calls < 100) {
        stepsAllowed = 100;
        ASSERT_TRUE(runCatchUpSteps(*show));
        ++calls;
    }
    EXPECT_FALSE(stats().catchUpPending);
    EXPECT_EQ(calls, 5); // 513 steps in all (the clock moves 0.5 ms a step): 100 a call
    EXPECT_EQ(stats().drawnFrames, 1);
    EXPECT_EQ(swaps, 1);
    EXPECT_FALSE(now > static_cast<double>(counter()) * 20.0);
    EXPECT_LE(stats().mostCatchUpInOnePass, 100);
}

// The browser's refresh passes on a machine too slow to catch up (each step
// costs more than the frame it runs): a pass cut short by the platform's time
// goes on catching up, and the next one draws. Once, every pass only caught
// up and the page stood on one picture to the show's end.
TEST_F(FakeClockShow, RefreshPassesDrawAtLeastEveryOtherPassWhileTheCatchUpCannotFinish) {
    drawCostMs = 25.0;
    skipCostMs = 25.0;
    now = 1000.0; // 50 frames behind
    stepsAllowed = 1;
    ASSERT_TRUE(runRefreshPass(*show));
    ASSERT_EQ(stats().drawnFrames, 1);
    for (int pass = 0; pass < 100; ++pass) {
        stepsAllowed = 1;
        ASSERT_TRUE(runRefreshPass(*show));
        EXPECT_TRUE(stats().catchUpPending) << pass;
    }
    EXPECT_EQ(stats().drawnFrames, 51);
    EXPECT_EQ(stats().drawnFrames + stats().catchUpSteps, counter()); // each frame run once

    // Keeping up again: nothing until the next frame's moment.
    freshShow();
    drawCostMs = 5.0;
    stepsAllowed = -1;
    ASSERT_TRUE(runRefreshPass(*show));
    ASSERT_TRUE(runRefreshPass(*show));
    EXPECT_EQ(stats().drawnFrames, 1);
    now = 20.0;
    ASSERT_TRUE(runRefreshPass(*show));
    EXPECT_EQ(stats().drawnFrames, 2);
    EXPECT_EQ(stats().catchUpSteps, 0);
}

// Refreshes at 60 Hz, frames due at 50 Hz, each drawn in 9 ms: a frame is
// drawn up to a refresh late, and one that ends past the next frame's
// moment must not make the pass step over that frame, which the next
// refresh still shows less than a frame late. Once, one frame in five was
// stepped over so on a machine that keeps up.
TEST_F(FakeClockShow, RefreshPassesDrawEveryFrameAMachineKeepsUpWith) {
    drawCostMs = 9.0;
    double mostLate = 0.0;
    show->platform.frameRun = [&](int32_t frame, bool drawn) {
        mostLate = std::max(mostLate, now - frame * 20.0);
        now += drawn ? drawCostMs : skipCostMs;
    };
    for (int refresh = 0; refresh < 300; ++refresh) { // 5 s
        now = std::max(now, refresh * 1000.0 / 60.0);
        ASSERT_TRUE(runRefreshPass(*show));
    }
    EXPECT_EQ(stats().catchUpSteps, 0);
    EXPECT_GE(stats().drawnFrames, 249);
    EXPECT_LT(mostLate, 20.0); // the picture less than a frame behind its moment
}

TEST_F(FakeClockShow, EscapeWhileMinimizedWaitsForTheWindowToBeActive) {
    int pumps = 0;
    script = [&](FakeClockShow& h) {
        ++pumps;
        if (pumps == 10) {
            h.active = false;
            h.escape = true;
        }
        if (pumps == 500) {
            h.active = true;
        }
        return PumpResult::NoMessage;
    };
    EXPECT_EQ(runShow(*show), 0);
    EXPECT_FALSE(stats().showEnded);
    EXPECT_EQ(pumps, 500); // the loop ends on the first active pass
    EXPECT_EQ(counter(), 9);
}

TEST_F(FakeClockShow, QuitMessageEndsTheLoopBeforeAnyFrame) {
    script = [](FakeClockShow&) { return PumpResult::Quit; };
    EXPECT_EQ(runShow(*show), 0);
    EXPECT_EQ(counter(), 0);
    EXPECT_EQ(swaps, 0);
}

TEST_F(FakeClockShow, WaitingMessagesAreAllHandledBeforeTheNextFrame) {
    int pending = 5;
    script = [&](FakeClockShow& h) {
        if (h.counter() == 3 && pending > 0) {
            --pending;
            return PumpResult::Handled;
        }
        if (h.counter() == 4) {
            return PumpResult::Quit;
        }
        return PumpResult::NoMessage;
    };
    runShow(*show);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(counter(), 4);
}

} // namespace
