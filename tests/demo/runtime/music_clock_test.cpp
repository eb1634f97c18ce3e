#include "demo/runtime/music_clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kRefreshMs = 1000.0 / 60;
constexpr double kLatency = 0.01;

// A browser's audio clock: it moves in blocks of 128 frames at 48 kHz.
double inBlocks(double seconds) {
    return std::floor(seconds * 48000 / 128) * 128 / 48000;
}

// The music from 10 s into it, begun at once with the audio clock at 2 s.
MusicClock begunAtTenSeconds() {
    MusicClock clock;
    musicClockPlay(clock, 10.0, kLatency, false, 0);
    musicClockBegin(clock, 2.0, 0);
    return clock;
}

// Where the music's sample sounds: its offset at startAt, less the latency.
double musicMs(const MusicClock& clock, double audioNow) {
    return (audioNow - kLatency - clock.startAt + clock.offset) * 1000;
}

// The clock follows the audio clock, carried between its blocks; in the
// first seconds a leap (WebKitGTK's clock stood a few refreshes, then ran 60
// to 80 ms in one) is made up at most a fifth faster than real time, a frame
// each refresh, where later it is followed at once.
TEST(MusicClock, FollowsTheAudioClockAndMendsItsLeapsOnlyInTheFirstSeconds) {
    MusicClock clock = begunAtTenSeconds();
    double audio = 2.0;
    double last = musicClockMs(clock, audio, 0).ms;
    EXPECT_NEAR(last, 10000 - 60, 1e-6) << "50 ms ahead, less the latency";
    double biggestStep = 0;
    int mended = 0;
    for (int k = 1; k * kRefreshMs < 8000; ++k) {
        const double now = k * kRefreshMs;
        // At 1 s and at 6 s: four refreshes standing, then 67 ms in one.
        const bool stands = (k >= 60 && k < 64) || (k >= 360 && k < 364);
        if (!stands) {
            audio = 2.0 + inBlocks(now / 1000);
        }
        const MusicClockReading r = musicClockMs(clock, audio, now);
        ASSERT_FALSE(r.restarted) << "at " << now;
        const double step = r.ms - last;
        last = r.ms;
        EXPECT_GE(step, 0) << "never back, at " << now;
        if (now < 5000) {
            EXPECT_LE(step, 1.2 * kRefreshMs + 1e-9) << "at " << now;
            mended += step > kRefreshMs + 1 ? 1 : 0;
        } else {
            biggestStep = std::max(biggestStep, step);
        }
        if ((now > 2000 && now < 5000) || now > 7000) {
            EXPECT_NEAR(r.ms, musicMs(clock, audio), 3.0) << "back on the music, at " << now;
        }
    }
    EXPECT_GE(mended, 2) << "the leap at 1 s made up over refreshes";
    // (the carry hides 50 ms of the stand; the rest comes in one refresh)
    EXPECT_GT(biggestStep, 1.2 * kRefreshMs + 10) << "the leap at 6 s followed at once";
}

// A stand at the start (the sound output opening late), then a leap past
// the time that passed, by what the output did not play: nothing was heard
// meanwhile, so the music starts again where the pictures stood, which go
// on from there without a skip. A leap only as long as the stand is the
// clock catching up, and is followed.
TEST(MusicClock, ALeapAtTheStartStartsTheMusicAgainWhereThePicturesStand) {
    MusicClock clock = begunAtTenSeconds();
    double shown = 0;
    for (double now = 0; now < 600; now += kRefreshMs) {
        shown = musicClockMs(clock, 2.0, now).ms; // the audio clock stands
    }
    EXPECT_NEAR(shown, 10000 - 60 + 50, 1e-6) << "carried 50 ms, then standing";
    MusicClock caughtUp = clock;
    EXPECT_FALSE(musicClockMs(caughtUp, 2.6, 600 + kRefreshMs).restarted);
    const MusicClockReading leap = musicClockMs(clock, 2.8, 600 + kRefreshMs);
    EXPECT_TRUE(leap.restarted);
    EXPECT_DOUBLE_EQ(clock.offset, shown / 1000) << "the music from where the pictures stood";
    EXPECT_DOUBLE_EQ(clock.startAt, 2.8 + kMusicLeadSeconds);
    EXPECT_LT(leap.ms, shown) << "the pictures skip nothing";
    EXPECT_FALSE(musicClockMs(clock, 2.9, 750).restarted);
    EXPECT_NEAR(musicClockMs(clock, 2.9, 750).ms, musicMs(clock, 2.9), 1e-6);
}

// At the show's start the clock stands just before the play's offset until
// the animation frames come a refresh apart and the audio clock runs with
// them: WebKitGTK's stood 1.1 to 1.5 s while its output opened. A host that
// never settles is started after 2.5 s all the same.
TEST(MusicClock, StandsAtTheStartUntilTheHostHasSettled) {
    MusicClock clock;
    musicClockPlay(clock, 3.0, kLatency, true, 0);
    double settledAt = -1;
    for (double now = 0; now < 3000 && settledAt < 0; now += kRefreshMs) {
        const double audio = now < 1300 ? 0.1 : 0.1 + inBlocks((now - 1300) / 1000);
        EXPECT_EQ(musicClockMs(clock, audio, now).ms, 2999) << "standing, at " << now;
        if (musicClockSettled(clock, now, audio)) {
            settledAt = now;
        }
    }
    // The audio clock ran at over half speed through the last 200 ms.
    EXPECT_GE(settledAt, 1400) << "not while it stood";
    EXPECT_LT(settledAt, 1450);
    EXPECT_FALSE(clock.waiting);

    // Frames 40 ms apart and a clock that never runs: 2.5 s, then it starts.
    MusicClock stuck;
    musicClockPlay(stuck, 0, kLatency, true, 0);
    double now = 0;
    while (!musicClockSettled(stuck, now, 0.0)) {
        now += 40;
    }
    EXPECT_EQ(now, 2520);
}

// The watchdog: an audio clock that stops stands the show with it for a
// second, then the show plays on without sound, on the performance clock
// from where it stood; once the audio clock runs again the music comes back
// in step with the pictures. One that never ran is said so.
TEST(MusicClock, TheWatchdogPlaysOnWithoutSoundAndBringsTheMusicBackInStep) {
    MusicClock clock = begunAtTenSeconds();
    double audio = 2.0;
    double shown = 0;
    MusicClockWatch said = MusicClockWatch::Nothing;
    double stoppedAt = -1, backAt = -1;
    for (double now = 0; now < 8000; now += 250) {
        // Running, stopped from 2 s to 5 s (a device that hung), running.
        if (now <= 2000 || now >= 5000) {
            audio = 2.0 + inBlocks((now < 5000 ? now : now - 3000) / 1000);
        }
        const MusicClockWatch w = musicClockWatch(clock, audio, true, now);
        if (w == MusicClockWatch::SoundStopped) {
            stoppedAt = now;
        } else if (w == MusicClockWatch::SoundBack) {
            backAt = now;
        } else {
            EXPECT_EQ(w, MusicClockWatch::Nothing) << "at " << now;
        }
        said = w == MusicClockWatch::Nothing ? said : w;
        const double reading = musicClockMs(clock, audio, now).ms;
        EXPECT_GE(reading, shown) << "never back, at " << now;
        if (now > 0) {
            EXPECT_LE(reading - shown, 250 + 60) << "nothing skipped, at " << now;
        }
        shown = reading;
    }
    EXPECT_EQ(stoppedAt, 3250) << "a second after the clock was last seen moving";
    EXPECT_EQ(backAt, 5750) << "half a second of sound heard again";
    EXPECT_EQ(said, MusicClockWatch::SoundBack);
    EXPECT_FALSE(clock.silent);
    EXPECT_NEAR(shown, 10000 - 60 + 8000 - 250 - (3250 - 2050), 80)
        << "real time, but for the second the clock stood (after its 50 ms carry)";

    MusicClock mute = begunAtTenSeconds();
    EXPECT_EQ(musicClockWatch(mute, 2.0, false, 750), MusicClockWatch::Nothing);
    EXPECT_EQ(musicClockWatch(mute, 2.0, false, 1250), MusicClockWatch::NoSound);
    EXPECT_DOUBLE_EQ(musicClockMs(mute, 2.0, 2250).ms, 10000 + 1000);
}

} // namespace
