// The show's sound library in the browser: the FSOUND calls the start-up
// makes, over Web Audio. The music is decoded with stb_vorbis's push API as
// its bytes come (the page streams it, or hands over the whole file), into
// pieces of a few seconds, each an AudioBuffer; playing it schedules the
// pieces back to back on the audio clock a little ahead, those that arrive
// later as they come, and that clock is the show's frame clock
// (webSoundClockMs), so picture and sound cannot drift apart. Where the audio
// context does not run (no output device, a browser's autoplay rules, a
// device that hangs), the show plays on without sound, on the performance
// clock, and says so.
#include "demo/runtime/music_clock.h"
#include "demo/runtime/sound.h"
#include "demo/timeline/cues.h"
#include "web/browser/web_sound.h"
#include "web/browser/yield_budget.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <stb_vorbis.h>

struct FSOUND_SAMPLE {
    int id = 0;          // the music's index on the JS side
    unsigned frames = 0; // decoded so far, at the music's own rate
    int rate = 0;        // 0 until the stream's headers are in
    bool loop = false;
    bool complete = false; // every byte decoded (or the show's length reached)
    std::string error;     // why the stream stopped short, where it did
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
// The file the page streams (webSoundStream), and the sample it became.
std::string streamedName;
FSOUND_SAMPLE* streamed = nullptr;

// A few seconds of music, an AudioBuffer each: long enough that the seams
// are few, short enough that the start waits for little.
constexpr double kPieceSeconds = 4.0;

// The music's bytes to samples, as they come: stb_vorbis's push API takes
// whatever has arrived and says when it needs more.
class VorbisStream {
  public:
    explicit VorbisStream(FSOUND_SAMPLE* sample) : sample_(sample) {}
    ~VorbisStream() {
        if (vorbis_ != nullptr) {
            stb_vorbis_close(vorbis_);
        }
    }
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    void add(const uint8_t* bytes, size_t size, bool last) {
        bytes_.insert(bytes_.end(), bytes, bytes + size);
        last_ = last;
    }
    // Decodes until the time is up, more bytes are needed, or the end. True
    // while bytes here could still be decoded.
    bool decode(double budgetMs);
    bool of(const FSOUND_SAMPLE* sample) const { return sample == sample_; }
    const FSOUND_SAMPLE* sample() const { return sample_; }

  private:
    void finish(const std::string& error);
    void flushPiece();

    FSOUND_SAMPLE* sample_;
    stb_vorbis* vorbis_ = nullptr;
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
    bool last_ = false;
    int channels_ = 0;
    unsigned pieceFrames_ = 0;
    unsigned showFrames_ = 0;
    std::vector<std::vector<float>> piece_; // per channel
};
std::unique_ptr<VorbisStream> stream;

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
        Module.vemuAudio = {
            context: context, musics: [], sources: [], startAt: 0, offset: 0,
            stopSources() {
                for (const source of this.sources) {
                    source.onended = null;
                    source.stop();
                }
                this.sources = [];
            },
        };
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
    if (!audio.silence && !(audio.sources.length > 0 && !audio.ended)) {
        const context = audio.context;
        audio.silence = context.createBufferSource();
        audio.silence.buffer = context.createBuffer(1, context.sampleRate, context.sampleRate);
        audio.silence.loop = true;
        audio.silence.connect(context.destination);
        audio.silence.start();
    }
});

// A music on the JS side: its pieces so far, and whether more will come.
EM_JS(int, webAudioNewMusic, (void), {
    const audio = Module.vemuAudio;
    audio.musics = audio.musics || [];
    audio.musics.push({ pieces: [], rate: 0, pieceSeconds: 0, complete: false });
    return audio.musics.length - 1;
});

// One piece more (channels x frames floats, each channel's in a row), and
// into the play that runs, if it plays this music.
EM_JS(void, webAudioAddPiece, (int id, const float* samples, int frames, int channels, int rate,
                               double pieceSeconds), {
    const audio = Module.vemuAudio;
    const music = audio.musics[id];
    const buffer = audio.context.createBuffer(channels, frames, rate);
    for (let c = 0; c < channels; ++c) {
        buffer.copyToChannel(HEAPF32.subarray((samples >> 2) + c * frames,
                                              (samples >> 2) + (c + 1) * frames), c);
    }
    music.rate = rate;
    music.pieceSeconds = pieceSeconds;
    music.pieces.push(buffer);
    if (audio.schedule && audio.music === music) {
        audio.schedule();
    }
});

EM_JS(void, webAudioMusicComplete, (int id), {
    Module.vemuAudio.musics[id].complete = true;
});

// A play of the music on the JS side: its pieces scheduled back to back
// where the show's clock (MusicClock, driven from here) puts them: the
// offset's sample at startAt on the audio clock, those still to come as they
// come (one that comes late starts where the clock stands: the page's gate
// keeps the show from reaching music not yet decoded). webAudioSchedule
// (re)starts them from the clock's startAt and offset, which webAudioMirror
// hands over with its waiting and silent, for the pieces that come later and
// for the tests' eyes.
//
// settle (the show's start): the clock stands just before the offset, so the
// first frame stays on the canvas, until the browser has settled (each
// animation frame asks vemu_music_settled). A browser composites the page
// anew after the click, and opens its sound output once something plays
// (WebKitGTK's audio clock stood still for 1.1 to 1.5 s here); a show
// started meanwhile would skip the frames of that time to keep to its music.
EM_JS(void, webAudioPlay, (int id, int loop, int settle), {
    const audio = Module.vemuAudio;
    const context = audio.context;
    const music = audio.musics[id];
    const play = (audio.plays = (audio.plays || 0) + 1);
    audio.music = music;
    audio.schedule = () => {
        if (audio.waiting || audio.silent || audio.music !== music) {
            return;
        }
        while (audio.next < music.pieces.length) {
            const k = audio.next++;
            const buffer = music.pieces[k];
            const begins = k * music.pieceSeconds; // into the music
            let into = Math.max(0, audio.offset - begins);
            let when = audio.startAt + begins + into - audio.offset;
            if (when < context.currentTime) {
                into += context.currentTime - when;
                when = context.currentTime;
            }
            if (into >= buffer.duration) {
                continue;
            }
            const source = context.createBufferSource();
            source.buffer = buffer;
            // Only a short sound, whole in one piece, loops.
            source.loop = loop != 0 && music.complete && music.pieces.length === 1;
            source.connect(context.destination);
            source.start(when, into);
            source.onended = () => {
                audio.sources = audio.sources.filter((s) => s !== source);
                if (music.complete && k === music.pieces.length - 1) {
                    audio.ended = true;
                }
            };
            audio.sources.push(source);
        }
    };
    // The show's clock, for the page and the tests.
    audio.clockMs = () => Module._vemu_music_clock_ms();
    clearInterval(audio.watchdog);
    // Only where it is not running: WebKit's resume() of a running context
    // waited here for its sound output to open (1.4 to 1.9 s).
    if (context.state !== "running") {
        context.resume().catch(() => {});
    }
    if (!settle) {
        return;
    }
    // The silence from the page's first gesture (webAudioWake) stops when
    // the music starts.
    const silence = audio.silence;
    const stopSilence = () => {
        if (silence) {
            silence.stop();
        }
        if (audio.silence === silence) {
            audio.silence = null;
        }
    };
    const look = (now) => {
        if (audio.plays !== play || !audio.waiting) {
            stopSilence();
            return; // stopped, or played anew meanwhile
        }
        if (Module._vemu_music_settled(now, context.currentTime)) {
            stopSilence();
        } else {
            requestAnimationFrame(look);
        }
    };
    requestAnimationFrame(look);
});

EM_JS(void, webAudioMirror, (int waiting, int silent, double startAt, double offset), {
    const audio = Module.vemuAudio;
    audio.waiting = waiting != 0;
    audio.silent = silent != 0;
    audio.startAt = startAt;
    audio.offset = offset;
});

EM_JS(void, webAudioSchedule, (void), {
    const audio = Module.vemuAudio;
    audio.stopSources();
    audio.next = 0;
    audio.ended = false;
    audio.schedule();
});

// The watchdog over the audio clock, four times a second (vemu_music_watch).
EM_JS(void, webAudioWatch, (void), {
    const audio = Module.vemuAudio;
    clearInterval(audio.watchdog);
    audio.watchdog = setInterval(() => Module._vemu_music_watch(), 250);
});

// The sound stops (no late music out of step, should the clock run again),
// and the page is told why.
EM_JS(void, webAudioSay, (const char* text, int stopSound), {
    if (stopSound) {
        Module.vemuAudio.stopSources();
    }
    if (Module.vemuNote) {
        Module.vemuNote(UTF8ToString(text));
    }
});

// The two clocks, as read now: the audio clock in seconds, the
// performance clock in milliseconds. Not the output timestamp: in Firefox,
// under load, asking for it on every frame hung the page for good (each
// call waits on the sound server).
EM_JS(double, webAudioNow, (void), {
    return Module.vemuAudio.context.currentTime;
});
EM_JS(int, webAudioRunning, (void), {
    return Module.vemuAudio.context.state === "running" ? 1 : 0;
});
EM_JS(double, webAudioLatency, (void), {
    return Module.vemuAudio.context.baseLatency || 0; // from the graph to the device
});

EM_JS(int, webAudioPlaying, (void), {
    const audio = Module.vemuAudio;
    return audio && audio.sources.length > 0 && !audio.ended ? 1 : 0;
});

EM_JS(void, webAudioStop, (void), {
    const audio = Module.vemuAudio;
    if (audio) {
        clearInterval(audio.watchdog);
        audio.waiting = false;
        audio.plays = (audio.plays || 0) + 1;
        audio.stopSources();
        audio.music = null;
    }
});
// clang-format on

// The show's clock over the audio clock (see MusicClock); live once the
// music has first played.
MusicClock musicClock;
bool musicClockLive = false;

void mirrorMusicClock() {
    webAudioMirror(musicClock.waiting ? 1 : 0, musicClock.silent ? 1 : 0, musicClock.startAt,
                   musicClock.offset);
}

// The music begins where the play put it, its pieces scheduled, and the
// watchdog set over the audio clock.
void beginMusic() {
    musicClockBegin(musicClock, webAudioNow(), emscripten_get_now());
    mirrorMusicClock();
    webAudioSchedule();
    webAudioWatch();
}

// A play of sample from offset seconds into it, begun at once or once the
// browser has settled.
void playMusic(const FSOUND_SAMPLE* sample, double offsetSeconds, bool settle) {
    musicClockPlay(musicClock, offsetSeconds, webAudioLatency(), settle, emscripten_get_now());
    musicClockLive = true;
    mirrorMusicClock();
    webAudioPlay(sample->id, sample->loop ? 1 : 0, settle ? 1 : 0);
    if (!settle) {
        beginMusic();
    }
}

} // namespace

// Milliseconds since the music's first sample (-1 before any music played).
extern "C" EMSCRIPTEN_KEEPALIVE double vemu_music_clock_ms() {
    if (!musicClockLive) {
        return -1;
    }
    const MusicClockReading reading = musicClockMs(musicClock, webAudioNow(), emscripten_get_now());
    if (reading.restarted) {
        mirrorMusicClock();
        webAudioSchedule();
    }
    return reading.ms;
}

// An animation frame while the show's start waits for the browser to settle:
// 1 once it has, and the music has begun.
extern "C" EMSCRIPTEN_KEEPALIVE int vemu_music_settled(double nowMs, double audioNow) {
    if (!musicClock.waiting) {
        return 1;
    }
    if (!musicClockSettled(musicClock, nowMs, audioNow)) {
        return 0;
    }
    beginMusic();
    return 1;
}

extern "C" EMSCRIPTEN_KEEPALIVE void vemu_music_watch() {
    switch (
        musicClockWatch(musicClock, webAudioNow(), webAudioRunning() != 0, emscripten_get_now())) {
    case MusicClockWatch::Nothing:
        return;
    case MusicClockWatch::SoundStopped:
        mirrorMusicClock();
        webAudioSay("the sound stopped: playing on without it", 1);
        return;
    case MusicClockWatch::NoSound:
        mirrorMusicClock();
        webAudioSay("no sound here: playing without it", 1);
        return;
    case MusicClockWatch::SoundBack:
        mirrorMusicClock();
        webAudioSchedule();
        webAudioSay("the sound is back", 0);
        return;
    }
}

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
    musicClock.waiting = false;
    webAudioStop();
    playing = nullptr;
}

namespace {

bool VorbisStream::decode(double budgetMs) {
    if (sample_->complete) {
        return false;
    }
    if (sample_->id < 0) {
        sample_->id = webAudioNewMusic();
    }
    const double end = emscripten_get_now() + budgetMs;
    for (;;) {
        const int available = static_cast<int>(bytes_.size() - used_);
        if (available == 0) {
            // Nothing to read (stb_vorbis would take a null block for a file).
            if (last_) {
                finish(vorbis_ == nullptr ? "not an Ogg Vorbis file" : "");
            }
            return false;
        }
        if (vorbis_ == nullptr) {
            int consumed = 0, error = 0;
            vorbis_ = stb_vorbis_open_pushdata(bytes_.data() + used_, available, &consumed, &error,
                                               nullptr);
            if (vorbis_ == nullptr) {
                if (error != VORBIS_need_more_data || last_) {
                    finish("not an Ogg Vorbis file");
                }
                return false;
            }
            used_ += static_cast<size_t>(consumed);
            const stb_vorbis_info info = stb_vorbis_get_info(vorbis_);
            if (info.channels < 1 || info.channels > 8 || info.sample_rate < 8000 ||
                info.sample_rate > 192000) {
                finish("not an Ogg Vorbis file");
                return false;
            }
            channels_ = info.channels;
            sample_->rate = static_cast<int>(info.sample_rate);
            pieceFrames_ = static_cast<unsigned>(kPieceSeconds * info.sample_rate);
            // Up to the show's end: the show never plays further.
            showFrames_ =
                (static_cast<unsigned>(kLastFrame / kFramesPerSecond) + 1) * info.sample_rate;
            piece_.assign(static_cast<size_t>(channels_), {});
            continue;
        }
        if (emscripten_get_now() >= end) {
            return true;
        }
        int channels = 0, samples = 0;
        float** output = nullptr;
        const int used = stb_vorbis_decode_frame_pushdata(vorbis_, bytes_.data() + used_, available,
                                                          &channels, &output, &samples);
        if (used == 0 && samples == 0) {
            if (last_) {
                finish("");
            }
            // What is decoded goes; a frame's worth at most stays.
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(used_));
            used_ = 0;
            return false;
        }
        used_ += static_cast<size_t>(used);
        if (samples > 0 && channels != channels_) {
            finish("the music changes its number of channels");
            return false;
        }
        for (int i = 0; i < samples && !sample_->complete;) {
            const unsigned inPiece = static_cast<unsigned>(piece_[0].size());
            const unsigned toShowEnd = showFrames_ - sample_->frames - inPiece;
            const int take = static_cast<int>(std::min<unsigned>(
                {static_cast<unsigned>(samples - i), pieceFrames_ - inPiece, toShowEnd}));
            for (int c = 0; c < channels_; ++c) {
                piece_[static_cast<size_t>(c)].insert(piece_[static_cast<size_t>(c)].end(),
                                                      output[c] + i, output[c] + i + take);
            }
            i += take;
            if (piece_[0].size() == pieceFrames_) {
                flushPiece();
            }
            if (sample_->frames + piece_[0].size() >= showFrames_) {
                finish("");
            }
        }
    }
}

void VorbisStream::flushPiece() {
    const size_t frames = piece_.empty() ? 0 : piece_[0].size();
    if (frames == 0) {
        return;
    }
    std::vector<float> rows;
    rows.reserve(frames * piece_.size());
    for (std::vector<float>& channel : piece_) {
        rows.insert(rows.end(), channel.begin(), channel.end());
        channel.clear();
    }
    webAudioAddPiece(sample_->id, rows.data(), static_cast<int>(frames), channels_, sample_->rate,
                     kPieceSeconds);
    sample_->frames += static_cast<unsigned>(frames);
}

void VorbisStream::finish(const std::string& error) {
    if (sample_->complete) {
        return;
    }
    flushPiece();
    sample_->complete = true;
    sample_->error = sample_->frames == 0 && error.empty() ? "not an Ogg Vorbis file" : error;
    webAudioMusicComplete(sample_->id);
}

} // namespace

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name, unsigned, int offset, int length) {
    if (index != FSOUND_UNMANAGED || offset != 0 || length != 0 || name == nullptr) {
        lastError = "only whole unmanaged samples";
        return nullptr;
    }
    if (streamed != nullptr && name == streamedName) {
        // The page streams it: the pieces come as its bytes do.
        FSOUND_SAMPLE* sample = streamed;
        streamed = nullptr; // the caller's now
        webSoundStreamDecode(kStartupTaskMs);
        return sample;
    }
    // The whole file, here now: decoded in parts, handing back to the
    // browser between them where the caller allows (the start screen shows
    // and answers meanwhile).
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        lastError = "no such file";
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> block(65536); // not on the stack: it alone would fill emscripten's default
    for (size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) {
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(got));
    }
    std::fclose(file);
    auto* sample = new FSOUND_SAMPLE();
    sample->id = -1;
    {
        VorbisStream whole(sample);
        whole.add(bytes.data(), bytes.size(), true);
        while (whole.decode(decodeInParts ? kStartupTaskMs
                                          : std::numeric_limits<double>::infinity())) {
            if (decodeInParts) {
                yieldAfter(kStartupTaskMs);
            }
        }
    }
    if (sample->frames == 0) {
        lastError = sample->error.empty() ? "not an Ogg Vorbis file" : sample->error;
        delete sample;
        return nullptr;
    }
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
    if (sample == nullptr) {
        return 0;
    }
    if (!sample->complete) {
        // Still coming: as long as the show, for now (the page says it when
        // the stream ends short).
        return static_cast<unsigned>(static_cast<uint64_t>(kLastFrame) * kSamplesPerFrame *
                                     static_cast<uint64_t>(deviceRate) / kMusicRate);
    }
    if (sample->rate <= 0) {
        return 0;
    }
    return static_cast<unsigned>(static_cast<uint64_t>(sample->frames) * deviceRate /
                                 static_cast<uint64_t>(sample->rate));
}

void FSOUND_Sample_Free(FSOUND_SAMPLE* sample) {
    if (stream != nullptr && stream->of(sample)) {
        stream.reset();
    }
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
    playMusic(sample, 0.0, false);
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

void webSoundStream(const char* name) {
    streamedName = name;
    streamed = new FSOUND_SAMPLE();
    streamed->id = -1;
    stream = std::make_unique<VorbisStream>(streamed);
}

void webSoundStreamBytes(const uint8_t* bytes, size_t size, bool last) {
    if (stream != nullptr) {
        stream->add(bytes, size, last);
    }
}

bool webSoundStreamDecode(double budgetMs) {
    // Pieces are AudioBuffers: only once the sound is open.
    return stream != nullptr && deviceRate > 0 && stream->decode(budgetMs);
}

namespace {

// The music the page plays: the streamed one, or the last loaded whole.
const FSOUND_SAMPLE* music() {
    return stream != nullptr ? stream->sample() : playing != nullptr ? playing : held;
}

} // namespace

double webSoundLengthMs() {
    const FSOUND_SAMPLE* sample = music();
    return sample != nullptr && sample->rate > 0 ? 1000.0 * sample->frames / sample->rate : 0.0;
}

double webSoundDecodedMs(std::string* problem) {
    const FSOUND_SAMPLE* sample = music();
    if (sample == nullptr || sample->complete) {
        if (problem != nullptr && sample != nullptr) {
            *problem = sample->error;
        }
        return std::numeric_limits<double>::infinity();
    }
    return sample->rate > 0 ? 1000.0 * sample->frames / sample->rate : 0.0;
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
    return vemu_music_clock_ms();
}

bool webSoundStartHeld(double offsetSeconds) {
    if (held == nullptr) {
        return false;
    }
    // Kept: a show started again plays the same music.
    playMusic(held, offsetSeconds, true);
    playing = held;
    return true;
}

bool webSoundPlayFrom(double offsetSeconds) {
    if (playing == nullptr) {
        return false;
    }
    playMusic(playing, offsetSeconds, false);
    return true;
}

void webSoundPause() {
    musicClock.waiting = false;
    webAudioStop();
}
