#include "demo/runtime/music_clock.h"

#include <algorithm>

namespace {

// The audio clock carried on by the performance clock between its blocks,
// by 50 ms at most: a clock that stands still still stands the show still,
// for the watchdog to see.
constexpr double kCarryMs = 50;
// The first seconds, where the audio clock's leaps are mended.
constexpr double kMendLeapsMs = 5000;
// The show's clock runs at most this much faster than the performance clock
// meanwhile: a small leap (60 to 80 ms in one refresh) is made up by drawing
// a frame each refresh rather than by stepping over frames.
constexpr double kMendedPace = 1.2;
// A leap this much beyond the time passed restarts the music instead.
constexpr double kLeapMs = 100;

double clockAt(const MusicClock& clock, double audioTime, double carriedMs) {
    return (audioTime + std::min(carriedMs, kCarryMs) / 1000 - clock.latency - clock.startAt +
            clock.offset) *
           1000;
}

} // namespace

void musicClockPlay(MusicClock& clock, double offset, double latency, bool settle, double nowMs) {
    clock.playFrom = offset;
    clock.latency = latency;
    clock.waiting = settle;
    clock.settleFrom = nowMs;
    clock.looks.clear();
    clock.seen = -1;
    clock.seenAt = 0;
    clock.hasLast = false;
}

void musicClockStart(MusicClock& clock, double audioNow, double from) {
    clock.hasLast = false;
    clock.startAt = audioNow + kMusicLeadSeconds;
    clock.offset = from;
    clock.silent = false;
}

MusicClockReading musicClockMs(MusicClock& clock, double audioNow, double nowMs) {
    if (clock.waiting) {
        return {clock.playFrom * 1000 - 1, false};
    }
    if (clock.silent) {
        return {clock.silentAtMs + (nowMs - clock.silentFrom), false};
    }
    if (audioNow != clock.seen) {
        // A leap of the audio clock in the show's first seconds: the sound
        // output opened late (WebKitGTK's clock stood still for a second,
        // then leapt by what it had not played), and the show would skip
        // that second's frames to keep to it. Nothing was heard meanwhile,
        // so the music starts again where the pictures stand instead.
        if (clock.seen >= 0 && nowMs < clock.leapsMendedUntil &&
            (audioNow - clock.seen) * 1000 > nowMs - clock.seenAt + kLeapMs) {
            const double stood =
                clock.hasLast ? clock.lastMs : clockAt(clock, clock.seen, nowMs - clock.seenAt);
            musicClockStart(clock, audioNow, std::max(stood, 0.0) / 1000);
            clock.seen = audioNow;
            clock.seenAt = nowMs;
            return {clockAt(clock, audioNow, 0), true};
        }
        clock.seen = audioNow;
        clock.seenAt = nowMs;
    }
    double ms = clockAt(clock, audioNow, nowMs - clock.seenAt);
    if (nowMs < clock.leapsMendedUntil) {
        if (clock.hasLast) {
            ms = std::min(ms, clock.lastMs + kMendedPace * (nowMs - clock.lastAt));
        }
        clock.hasLast = true;
        clock.lastMs = ms;
        clock.lastAt = nowMs;
    }
    return {ms, false};
}

bool musicClockSettled(MusicClock& clock, double nowMs, double audioNow) {
    if (!clock.waiting) {
        return true;
    }
    clock.looks.emplace_back(nowMs, audioNow);
    // Steady for the last 200 ms: animation frames a refresh apart (under
    // 25 ms), and the audio clock moving at least half as fast as they do.
    // WebKitGTK's clock ran for a few frames after the sound began, then
    // stood while its output opened, then leapt to the time lost.
    auto recent = clock.looks.begin();
    while (nowMs - recent->first > 200) {
        ++recent;
    }
    bool even = clock.looks.end() - recent >= 8;
    for (auto look = recent; even && look + 1 != clock.looks.end(); ++look) {
        even = (look + 1)->first - look->first < 25;
    }
    const bool steady = even && nowMs - clock.looks.front().first >= 200 &&
                        (audioNow - recent->second) * 1000 > (nowMs - recent->first) / 2;
    if (!steady && nowMs - clock.settleFrom <= 2500) {
        return false;
    }
    clock.waiting = false;
    return true;
}

void musicClockBegin(MusicClock& clock, double audioNow, double nowMs) {
    musicClockStart(clock, audioNow, clock.playFrom);
    clock.leapsMendedUntil = nowMs + kMendLeapsMs;
    clock.heard = audioNow;
    clock.heardAt = nowMs;
    clock.everHeard = false;
    clock.silentHeard = 0;
}

MusicClockWatch musicClockWatch(MusicClock& clock, double audioNow, bool running, double nowMs) {
    if (audioNow != clock.heard) {
        clock.heard = audioNow;
        clock.heardAt = nowMs;
        clock.everHeard = clock.everHeard || running;
    }
    if (!clock.silent && nowMs - clock.heardAt > 1000) {
        // From where the show stands, at least the music's start.
        const double at = std::max(musicClockMs(clock, audioNow, nowMs).ms, clock.offset * 1000);
        clock.silent = true;
        clock.silentFrom = nowMs;
        clock.silentAtMs = at;
        clock.silentHeard = clock.heard;
        return clock.everHeard ? MusicClockWatch::SoundStopped : MusicClockWatch::NoSound;
    }
    if (clock.silent && running && nowMs - clock.heardAt < 500 &&
        clock.heard - clock.silentHeard > 0.5) {
        const double from = musicClockMs(clock, audioNow, nowMs).ms / 1000 + kMusicLeadSeconds;
        musicClockStart(clock, audioNow, from);
        return MusicClockWatch::SoundBack;
    }
    return MusicClockWatch::Nothing;
}
