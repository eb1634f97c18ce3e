#pragma once
#include <utility>
#include <vector>

// The show's clock where the music plays on an audio clock of the host's own
// (the browser's Web Audio): that clock moves in blocks of rendered sound,
// may stand while the sound output opens, leap by what it did not play, or
// stop for good with a hung device. The front end reads its two clocks (the
// audio clock, in seconds, and the performance clock, in milliseconds) and
// plays the sound; this record decides what the show's clock reads and when
// the music must start again. Plain state: every time is passed in.
struct MusicClock {
    // The music's offset (seconds into it) sounds at startAt on the audio
    // clock; latency is from the audio graph to the device.
    double startAt = 0;
    double offset = 0;
    double latency = 0;

    // The play's own offset, where the music begins once settled.
    double playFrom = 0;
    // Settling (the show's start): the clock stands just before playFrom
    // until the host has settled; the animation frames' times and the audio
    // clock at each, since settleFrom.
    bool waiting = false;
    double settleFrom = 0;
    std::vector<std::pair<double, double>> looks;

    // Without sound: the performance clock on from silentAtMs at silentFrom.
    bool silent = false;
    double silentAtMs = 0;
    double silentFrom = 0;

    // The audio clock as last seen changing, and when.
    double seen = -1;
    double seenAt = 0;
    // The show's clock as last read while leaps are mended, and when.
    bool hasLast = false;
    double lastMs = 0;
    double lastAt = 0;
    double leapsMendedUntil = 0;

    // The watchdog's view of the audio clock.
    double heard = 0;
    double heardAt = 0;
    bool everHeard = false;
    double silentHeard = 0;
};

// How long the music is scheduled ahead of the audio clock at a start.
inline constexpr double kMusicLeadSeconds = 0.05;

// A play from offset seconds into the music: standing until settled where
// settle, else begun at once (musicClockBegin).
void musicClockPlay(MusicClock& clock, double offset, double latency, bool settle, double nowMs);

// The music (re)started from `from` seconds, kMusicLeadSeconds ahead of the
// audio clock at audioNow: the front end schedules its sound from
// clock.startAt and clock.offset.
void musicClockStart(MusicClock& clock, double audioNow, double from);

// The show's clock, in milliseconds since the music's first sample. A leap
// of the audio clock in the first seconds (an output that opened late)
// starts the music again where the pictures stand: restarted then says the
// front end must schedule its sound anew.
struct MusicClockReading {
    double ms = 0;
    bool restarted = false;
};
MusicClockReading musicClockMs(MusicClock& clock, double audioNow, double nowMs);

// One animation frame at nowMs while settling: true once the host has
// settled (or 2.5 s have passed), and the clock no longer stands.
bool musicClockSettled(MusicClock& clock, double nowMs, double audioNow);

// The music begins (from the play's offset), and the leaps of the next
// seconds are mended.
void musicClockBegin(MusicClock& clock, double audioNow, double nowMs);

// The watchdog, a few times a second: a clock that stood for a second
// plays the show on without sound (SoundStopped where it had run, NoSound
// where it never did: the front end stops its sound and says so); one that
// runs again brings the music back in step (SoundBack: schedule it anew).
enum class MusicClockWatch { Nothing, SoundStopped, NoSound, SoundBack };
MusicClockWatch musicClockWatch(MusicClock& clock, double audioNow, bool running, double nowMs);
