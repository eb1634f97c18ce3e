// The show's sound library in the browser: the FSOUND calls the start-up
// makes, over Web Audio. The music is decoded whole with stb_vorbis when it
// loads, as the desktop's is; playing it schedules it on the audio clock a
// little ahead, and that clock is the show's frame clock (webSoundClockMs),
// so picture and sound cannot drift apart. Where the audio context does not
// run (no output device, a browser's autoplay rules, a device that hangs),
// the show plays on without sound, on the performance clock, and says so.
#include "demo/runtime/sound.h"
#include "demo/timeline/cues.h"
#include "web/browser/web_sound.h"
#include "web/browser/yield_budget.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>

struct FSOUND_SAMPLE {
    int id = 0;          // the AudioBuffer's index on the JS side
    unsigned frames = 0; // at the music's own rate
    int rate = 0;
    bool loop = false;
};

namespace {

std::string lastError;
int deviceRate = 0; // FSOUND_Init's mixing rate: the unit of sample lengths
// The page holds the music back until the show's clock starts (see
// webSoundHoldPlay in web_sound.h).
bool holdPlay = false;
FSOUND_SAMPLE* held = nullptr;
bool decodeInParts = false;
FSOUND_SAMPLE* playing = nullptr; // the last sample started, for a seek or a resume

// clang-format off
EM_JS(int, webAudioOpen, (int rate), {
    // The one place the context is made, at the show's mixing rate where
    // the browser has it: usually by the start-up (FSOUND_Init), which runs
    // before the start button; the page's gestures resume it.
    if (!Module.vemuAudio) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) {
            return 0;
        }
        let context;
        try {
            context = new Context({ sampleRate: rate });
        } catch (e) {
            context = new Context();
        }
        Module.vemuAudio = { context: context, buffers: [], source: null, startAt: 0, offset: 0 };
    }
    return 1;
});

// Opened and resumed at a gesture, then silence until the music starts: a
// browser may open its sound output only once something plays (WebKitGTK
// took 1.1 to 1.5 s here), and the show's clock waits for the output to run.
EM_JS(void, webAudioWake, (void), {
    const audio = Module.vemuAudio;
    if (audio.context.state !== "running") {
        // Not where it runs: WebKit's resume() then waits for its sound output to open.
        audio.context.resume().catch(() => {});
    }
    if (!audio.silence && !(audio.source && !audio.ended)) {
        const context = audio.context;
        audio.silence = context.createBufferSource();
        audio.silence.buffer = context.createBuffer(1, context.sampleRate, context.sampleRate);
        audio.silence.loop = true;
        audio.silence.connect(context.destination);
        audio.silence.start();
    }
});

// A buffer of the music's length, filled part by part as it decodes, so
// that no one task converts the whole music.
EM_JS(int, webAudioNewBuffer, (int frames, int channels, int rate), {
    const audio = Module.vemuAudio;
    audio.buffers.push(audio.context.createBuffer(channels, Math.max(frames, 1), rate));
    return audio.buffers.length - 1;
});

EM_JS(void, webAudioFill, (int id, const short* samples, int frames, int channels, int at), {
    const buffer = Module.vemuAudio.buffers[id];
    const part = new Float32Array(frames);
    for (let c = 0; c < channels; ++c) {
        for (let i = 0; i < frames; ++i) {
            part[i] = HEAP16[(samples >> 1) + i * channels + c] / 32768;
        }
        buffer.copyToChannel(part, c, at);
    }
});

// Starts the buffer 50 ms ahead on the audio clock, from offset seconds into
// it, so the sample at the offset is exactly where the frame clock reads it.
// A watchdog then keeps an eye on that clock: one that stands still (a
// context that never started, a sound device or server that hung) would
// stand the show still with it. After a second of that the show plays on,
// without its sound, on the performance clock, and the music comes back in
// step once the audio clock runs again.
//
// settle (the show's start): the clock stands just before the offset, so the
// first frame stays on the canvas, until the browser has settled: animation
// frames a refresh apart and the audio clock moving with them. A browser
// composites the page anew after the click, and opens its sound output once
// something plays (WebKitGTK's audio clock stood still for 1.1 to 1.5 s
// here); a show started meanwhile would skip the frames of that time to keep
// to its music. At most 2.5 s, then it starts all the same (and the
// watchdog plays it on without sound if the clock still stands).
EM_JS(void, webAudioPlay, (int id, int loop, double offset, int settle), {
    const audio = Module.vemuAudio;
    const context = audio.context;
    const play = (audio.plays = (audio.plays || 0) + 1);
    audio.waiting = false;
    let last = null; // [clock, performance time] as last read, in the start's seconds
    const start = (from) => {
        last = null;
        if (audio.source) {
            audio.source.onended = null;
            audio.source.stop();
        }
        const source = context.createBufferSource();
        source.buffer = audio.buffers[id];
        source.loop = loop != 0;
        source.connect(context.destination);
        audio.startAt = context.currentTime + 0.05;
        audio.offset = from;
        source.start(audio.startAt, from);
        source.onended = () => { audio.ended = true; };
        audio.source = source;
        audio.ended = false;
        audio.silent = false;
    };
    const say = (text) => {
        if (Module.vemuNote) {
            Module.vemuNote(text);
        }
    };
    // Milliseconds since the music's first sample: the audio clock, which
    // moves in blocks of rendered sound, carried on between them by the
    // performance clock (a little at most, so a clock that stands still
    // still stands the show still, for the watchdog to see); the
    // performance clock alone while there is no sound. Not the output
    // timestamp: in Firefox, under load, asking for it on every frame hung
    // the page for good (each call waits on the sound server).
    let seen = -1;
    let seenAt = 0;
    const latency = context.baseLatency || 0; // from the graph to the device
    const clockAt = (time, carriedMs) =>
        (time + Math.min(carriedMs, 50) / 1000 - latency - audio.startAt + audio.offset) * 1000;
    audio.clockMs = () => {
        const now = performance.now();
        if (audio.waiting) {
            return offset * 1000 - 1;
        }
        if (audio.silent) {
            return audio.silentAtMs + (now - audio.silentFrom);
        }
        const time = context.currentTime;
        if (time !== seen) {
            // A leap of the audio clock in the show's first seconds: the
            // browser's sound output opened late (WebKitGTK's clock stood
            // still for a second, then leapt by what it had not played), and
            // the show would skip that second's frames to keep to it. Nothing
            // was heard meanwhile, so the music starts again where the
            // pictures stand instead.
            if (seen >= 0 && now < audio.leapsMendedUntil &&
                (time - seen) * 1000 > now - seenAt + 100) {
                start(Math.max(last ? last[0] : clockAt(seen, now - seenAt), 0) / 1000);
                seen = context.currentTime;
                seenAt = now;
                return clockAt(seen, 0);
            }
            seen = time;
            seenAt = now;
        }
        // Smaller leaps at the start (as the music began, WebKitGTK's clock
        // stood for a few refreshes, then ran 60 to 80 ms in one): for the
        // first seconds the show's clock runs at most a fifth faster than
        // the performance clock, so the show makes up such a leap by drawing
        // a frame each refresh (16.7 ms apart at 60 Hz) rather than by
        // stepping over frames.
        let clock = clockAt(time, now - seenAt);
        if (now < audio.leapsMendedUntil) {
            if (last) {
                clock = Math.min(clock, last[0] + 1.2 * (now - last[1]));
            }
            last = [clock, now];
        }
        return clock;
    };
    clearInterval(audio.watchdog);
    // Only where it is not running: WebKit's resume() of a running context
    // waited here for its sound output to open (1.4 to 1.9 s).
    if (context.state !== "running") {
        context.resume().catch(() => {});
    }
    if (settle) {
        audio.waiting = true;
        // The silence from the page's first gesture (webAudioWake) stops
        // when the music starts.
        const silence = audio.silence;
        const stopSilence = () => {
            if (silence) {
                silence.stop();
            }
            if (audio.silence === silence) {
                audio.silence = null;
            }
        };
        const began = performance.now();
        const looks = []; // [time, audio time] at each animation frame
        const look = (now) => {
            if (audio.plays !== play || !audio.waiting) {
                stopSilence();
                return; // stopped, or played anew meanwhile
            }
            looks.push([now, context.currentTime]);
            // Steady for the last 200 ms: WebKitGTK's clock ran for a few
            // frames after the sound began, then stood while its output
            // opened, then leapt to the time lost.
            const last = looks.filter((s) => now - s[0] <= 200);
            const first = last[0];
            const steady = now - looks[0][0] >= 200 && last.length >= 8 &&
                last.every((s, i) => i === 0 || s[0] - last[i - 1][0] < 25) &&
                (context.currentTime - first[1]) * 1000 > (now - first[0]) / 2;
            if (steady || now - began > 2500) {
                audio.waiting = false;
                stopSilence();
                begin();
            } else {
                requestAnimationFrame(look);
            }
        };
        requestAnimationFrame(look);
    } else {
        begin();
    }
    // The music, and the watchdog over its clock.
    function begin() {
        start(offset);
        audio.leapsMendedUntil = performance.now() + 5000;
        let heard = context.currentTime;
        let heardAt = performance.now();
        let everHeard = false;
        let silentHeard = 0;
        audio.watchdog = setInterval(() => {
            const now = performance.now();
            if (context.currentTime !== heard) {
                heard = context.currentTime;
                heardAt = now;
                everHeard = everHeard || context.state === "running";
            }
            if (!audio.silent && now - heardAt > 1000) {
                // From where the show stands, at least the music's start.
                const at = Math.max(audio.clockMs(), audio.offset * 1000);
                audio.source.onended = null;
                audio.source.stop(); // no late music out of step, should the clock run again
                audio.silent = true;
                audio.silentFrom = now;
                audio.silentAtMs = at;
                silentHeard = heard;
                say(everHeard ? "the sound stopped: playing on without it"
                              : "no sound here: playing without it");
            } else if (audio.silent && context.state === "running" && now - heardAt < 500 &&
                       heard - silentHeard > 0.5) {
                start(audio.clockMs() / 1000 + 0.05);
                say("the sound is back");
            }
        }, 250);
    }
});

EM_JS(double, webAudioClockMs, (void), {
    const audio = Module.vemuAudio;
    return audio && audio.clockMs ? audio.clockMs() : -1;
});

EM_JS(int, webAudioPlaying, (void), {
    const audio = Module.vemuAudio;
    return audio && audio.source && !audio.ended ? 1 : 0;
});

EM_JS(void, webAudioStop, (void), {
    const audio = Module.vemuAudio;
    if (audio) {
        clearInterval(audio.watchdog);
        audio.waiting = false;
        audio.plays = (audio.plays || 0) + 1;
    }
    if (audio && audio.source) {
        audio.source.stop();
        audio.source = null;
    }
});
// clang-format on

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void vemu_wake_audio() {
    if (webAudioOpen(deviceRate > 0 ? deviceRate : kMusicRate) != 0) {
        webAudioWake();
    }
}

bool FSOUND_Init(int mixrate, int, unsigned) {
    deviceRate = mixrate; // what the show asked for; the browser resamples
    if (webAudioOpen(mixrate) == 0) {
        lastError = "this browser has no Web Audio";
        return false;
    }
    return true;
}

void FSOUND_Close() {
    webAudioStop();
    playing = nullptr;
}

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name, unsigned, int offset, int length) {
    if (index != FSOUND_UNMANAGED || offset != 0 || length != 0 || name == nullptr) {
        lastError = "only whole unmanaged samples";
        return nullptr;
    }
    // Decoded in parts, handing back to the browser between them: the start
    // screen shows (and answers) while this runs.
    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_filename(name, &error, nullptr);
    if (vorbis == nullptr) {
        lastError = "not an Ogg Vorbis file";
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    const int channels = info.channels;
    // The length the file announces, up to the show's end (the show never
    // plays further); a file that decodes to less is silent after.
    const unsigned showLength =
        (static_cast<unsigned>(kLastFrame / kFramesPerSecond) + 1) * info.sample_rate;
    const unsigned announced = std::min(stb_vorbis_stream_length_in_samples(vorbis), showLength);
    if (channels <= 0 || channels > 8 || announced == 0) {
        stb_vorbis_close(vorbis);
        lastError = "not an Ogg Vorbis file";
        return nullptr;
    }
    const int id = webAudioNewBuffer(static_cast<int>(announced), channels,
                                     static_cast<int>(info.sample_rate));
    constexpr int kPart = 44100 / 4; // frames: a quarter of a second of music
    std::vector<short> samples(static_cast<size_t>(kPart) * channels);
    unsigned decoded = 0;
    while (decoded < announced) {
        const int got = stb_vorbis_get_samples_short_interleaved(vorbis, channels, samples.data(),
                                                                 kPart * channels);
        if (got <= 0) {
            break;
        }
        const int kept =
            static_cast<int>(std::min<unsigned>(static_cast<unsigned>(got), announced - decoded));
        webAudioFill(id, samples.data(), kept, channels, static_cast<int>(decoded));
        decoded += static_cast<unsigned>(kept);
        if (decodeInParts) {
            yieldAfter(kStartupTaskMs);
        }
    }
    stb_vorbis_close(vorbis);
    if (decoded == 0) {
        lastError = "not an Ogg Vorbis file";
        return nullptr;
    }
    auto* sample = new FSOUND_SAMPLE();
    sample->id = id;
    sample->frames = decoded;
    sample->rate = static_cast<int>(info.sample_rate);
    return sample;
}

bool FSOUND_Sample_SetMode(FSOUND_SAMPLE* sample, unsigned mode) {
    if (sample == nullptr) {
        return false;
    }
    sample->loop = (mode & FSOUND_LOOP_NORMAL) != 0;
    return true;
}

unsigned FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample) {
    if (sample == nullptr || sample->rate <= 0) {
        return 0;
    }
    return static_cast<unsigned>(static_cast<uint64_t>(sample->frames) * deviceRate /
                                 static_cast<uint64_t>(sample->rate));
}

void FSOUND_Sample_Free(FSOUND_SAMPLE* sample) {
    delete sample;
}

int FSOUND_PlaySound(int, FSOUND_SAMPLE* sample) {
    if (sample == nullptr) {
        lastError = "nothing to play";
        return -1;
    }
    if (holdPlay) {
        held = sample;
        return 0;
    }
    webAudioPlay(sample->id, sample->loop ? 1 : 0, 0.0, 0);
    playing = sample;
    return 0;
}

bool FSOUND_IsPlaying(int) {
    return webAudioPlaying() != 0;
}

const char* FSOUND_LastError() {
    return lastError.c_str();
}

SoundTiming soundTiming() {
    return SoundTiming{};
}

bool waitForSoundOut(int) {
    return true; // the start is scheduled on the audio clock itself
}

void webSoundDecodeInParts(bool on) {
    decodeInParts = on;
}

void webSoundHoldPlay(bool hold) {
    holdPlay = hold;
    if (hold) {
        held = nullptr; // a fresh hold forgets what an earlier one noted
    }
}

double webSoundClockMs() {
    return webAudioClockMs();
}

bool webSoundStartHeld(double offsetSeconds) {
    if (held == nullptr) {
        return false;
    }
    // Kept: a show started again plays the same music.
    webAudioPlay(held->id, held->loop ? 1 : 0, offsetSeconds, 1);
    playing = held;
    return true;
}

bool webSoundPlayFrom(double offsetSeconds) {
    if (playing == nullptr) {
        return false;
    }
    webAudioPlay(playing->id, playing->loop ? 1 : 0, offsetSeconds, 0);
    return true;
}

void webSoundPause() {
    webAudioStop();
}
