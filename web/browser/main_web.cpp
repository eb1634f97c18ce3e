// The show in a browser: the page's calls into the same start-up, timeline
// and main-loop pass as the desktop demo. The page fetches data/ into the
// virtual file system, then either plays the show (on the animation frame,
// with the frame clock read from the audio clock) or, for tests, draws one
// frame exactly, as democap does.
#include <GL/gl.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "demo/assets/manifest.h"
#include "demo/assets/startup.h"
#include "demo/assets/texture_loader.h"
#include "demo/runtime/show.h"
#include "demo/runtime/sound.h"
#include "demo/runtime/viewport.h"
#include "demo/timeline/cues.h"
#include "web/browser/draw_scale.h"
#include "web/browser/web_sound.h"
#include "web/browser/yield_budget.h"
#include "web/gl11/gl11_state.h"

namespace {

// The browser shows nothing, and handles no input, until a pass returns: a
// pass ends its catch-up after this long, and the next one goes on from
// there (a refresh or two at 60 Hz).
constexpr double kPassBudgetMs = 30.0;

// Seeking. The show as it stood every 5 s of it, noted as it passes them
// (played or run up): a seek goes back to the nearest moment at or before
// its frame, or on from where the show stands, and runs up from there.
constexpr int32_t kMomentEvery = 250;
struct Moment {
    ShowSnapshot show;
    Gl11Snapshot gl;
};

// One play of the show, from the start button (vemu_start) to its end.
struct Play {
    bool escapeRequested = false;
    bool holdFirstFrame = false; // stand on the first frame drawn (?hold)
    bool ended = false;
    bool paused = false;
    // In one of the play's passes: its frames are counted below (a seek's
    // frame and the warm-ups are not).
    bool inPass = false;
    double passStartMs = 0.0;
    // How far each drawn frame's picture came after its moment in the music.
    double lagSumMs = 0.0;
    double lagMostMs = 0.0;
    // The longest the page went without handing back to the browser.
    double longestPassMs = 0.0;
    int longestPassFrame = 0; // the frame it ended at
    // The share of the window's size the show draws at; it shrinks while
    // the machine falls behind and grows back once it keeps up.
    DrawScale drawScale = DrawScale(1.0);
    bool drawScaleChanged = false;
    // Waiting for files the frames ahead need (as a video buffers): no
    // pass runs and the music is stopped until they are here.
    bool buffering = false;
    // A seek's frame, not drawn yet: its files had not come.
    bool drawPending = false;
};

// The show's files as they come. The page hands over each picture as it
// arrives (the start-up finds the others missing for now and they are
// uploaded when they come) and streams the music; a frame is drawn only
// once the pictures its scene draws with are here, and the music as far as
// it plays. Outside Page: files come before the start-up and across it.
struct Arrivals {
    bool listed = false;
    std::set<std::string> notYet; // pictures the page has not handed over
    // Handed over while the start-up ran: uploaded once it is done, where
    // it had found them missing.
    std::vector<std::string> duringStartup;
};
Arrivals arrivals;

std::string fileOfSlot(int slot) {
    if (slot >= kFirstGreetingSlot && slot < kFirstGreetingSlot + kGreetingCount) {
        return greetingFile(slot - kFirstGreetingSlot + 1);
    }
    const char* file = manifestFile(slot);
    return file != nullptr ? file : "";
}

// The first frame a slot's picture is drawn on; past the show for the
// loading picture, which the page never draws.
int32_t firstDrawn(int slot) {
    for (const ScheduleRow& row : kSchedule) {
        for (const int32_t* p = picturesDrawnBy(row.scene); *p != -1; ++p) {
            if (*p == slot) {
                return row.first;
            }
        }
    }
    return kLastFrame;
}

// What the frames from `frame` on, `count` of them, wait for: a picture's
// file, or the music; empty when everything is here.
std::string waitingFor(int32_t frame, int32_t count) {
    const int32_t end = std::min(frame + count, kLastFrame);
    for (const ScheduleRow& row : kSchedule) {
        if (row.last < frame || row.first >= end) {
            continue;
        }
        for (const int32_t* p = picturesDrawnBy(row.scene); *p != -1; ++p) {
            const std::string file = fileOfSlot(*p);
            if (arrivals.notYet.count(file) != 0) {
                return file;
            }
        }
    }
    if (webSoundDecodedMs() < static_cast<double>(end) * kFrameMs) {
        return kMusicPath;
    }
    return "";
}

// All the page's program keeps: Page{} is a page just opened.
struct Page {
    std::unique_ptr<Show> show;
    std::string startupProblem;
    std::map<int32_t, Moment> moments;
    // The start-up has run (before the start button: pictures uploaded,
    // music decoded and held), and moment 0 is noted.
    bool prepared = false;
    // Where the noting of moments in the background stands (on the exact
    // path).
    std::optional<Moment> notingAt;
    // The show stands where one played with every frame drawn would: no
    // catch-up step since the start or the last seek. Catch-up steps advance
    // some scenes otherwise, so only such a show's moments are noted, and a
    // seek from a show that caught up goes back to one.
    bool exactPath = true;
    // The show just before the frame on the canvas ran: a resize clears
    // the canvas, and a show that stands (paused, held) draws that frame
    // again from here.
    std::optional<Moment> beforeShown;
    // The play's animation frames are running.
    bool running = false;
    Play play;
};
Page page;

DemoState& state() {
    return page.show->state;
}

void noteMoment() {
    const int32_t frame = state().frameCounter;
    if (page.exactPath && frame % kMomentEvery == 0 && frame <= kLastShownFrame &&
        page.moments.count(frame) == 0) {
        page.moments.emplace(frame, Moment{takeSnapshot(state()), gl11Save()});
    }
}

// The frames up to `frame`, unseen: run for their state alone, with nothing
// drawn, noting the moments on the way.
TimelineStep runUpNoting(int32_t frame) {
    TimelineStep step = TimelineStep::Running;
    while (state().frameCounter < frame && step == TimelineStep::Running) {
        noteMoment();
        const int32_t next =
            std::min(frame, (state().frameCounter / kMomentEvery + 1) * kMomentEvery);
        step = runShowUpTo(*page.show, next);
    }
    noteMoment();
    return step;
}

Moment momentNow() {
    return Moment{takeSnapshot(state()), gl11Save()};
}

void goTo(const Moment& moment) {
    restoreSnapshot(state(), moment.show);
    gl11Restore(*moment.gl);
}

// The show at `frame`, not yet drawn: from the last moment at or before it,
// run up for its state alone.
void standAt(int32_t frame) {
    auto moment = page.moments.upper_bound(frame);
    if (moment != page.moments.begin()) {
        --moment;
        goTo(moment->second);
        page.exactPath = true;
    }
    runUpNoting(frame);
}

// clang-format off
EM_JS(void, notifyPage, (const char* event, int drawn, int caughtUp, double meanLag, double maxLag,
                        double longestPass, int longestPassFrame, double leastScale), {
    if (Module.vemuEvent) {
        Module.vemuEvent(UTF8ToString(event), drawn, caughtUp, meanLag, maxLag, longestPass,
                         longestPassFrame, leastScale);
    }
});

// A picture the show draws blank, for the page to say with "Ready", or
// once it is said (a picture that came later), at once.
EM_JS(void, noteFileMissing, (const char* path, const char* why), {
    const text = UTF8ToString(path) + " (" + UTF8ToString(why) + ")";
    (Module.vemuMissing = Module.vemuMissing || []).push(text);
    if (Module.vemuLateMissing) {
        Module.vemuLateMissing(text);
    }
});

// The show waits for a file (text names it), or goes on (empty text).
EM_JS(void, notifyBuffering, (const char* text), {
    if (Module.vemuBuffering) {
        Module.vemuBuffering(UTF8ToString(text));
    }
});

// The page sizes the canvas's drawing buffer (and calls vemu_resize).
EM_JS(void, setDrawScale, (double scale), {
    Module.vemuDrawScale = scale;
    if (Module.vemuFitCanvas) {
        Module.vemuFitCanvas();
    }
});
// clang-format on

// The frame about to run in a play's pass: its lag behind the music, the
// draw scale's count, the moments, and whether the show keeps to the path
// of one played with every frame drawn.
void countFrame(int32_t frame, bool drawn) {
    if (!page.play.inPass) {
        return;
    }
    if (drawn) {
        page.beforeShown = momentNow();
        const double lag = webSoundClockMs() - static_cast<double>(frame) * kFrameMs;
        page.play.lagSumMs += lag;
        page.play.lagMostMs = std::max(page.play.lagMostMs, lag);
    }
    page.play.drawScaleChanged |= page.play.drawScale.noteFrame(!drawn);
    noteMoment();
    page.exactPath = page.exactPath && drawn;
}

// The browser as the show's platform. It shows the frame when the animation
// frame's callback returns (no swap), paces by the display's refresh (no
// wait), and its GL subset skips a frame run for its state alone.
Platform pagePlatform() {
    Platform p;
    p.setUnseen = [](bool unseen) { gl11SetDrawing(!unseen); };
    p.clockMs = webSoundClockMs;
    p.catchUpMayGoOn = [] { return emscripten_get_now() - page.play.passStartMs < kPassBudgetMs; };
    p.fail = [](int, const char* reason) { page.startupProblem = reason; };
    p.fileMissing = [](const char* path, const char* why) {
        if (arrivals.notYet.count(path) == 0) {
            noteFileMissing(path, why); // not one still to come
        }
    };
    p.frameRun = countFrame;
    return p;
}

// A fresh show on the page's platform, opened on the canvas. yield: back to
// the browser after each loading frame, so that it shows it.
bool openPageShow(bool yieldBetweenFrames) {
    page.show = std::make_unique<Show>();
    page.show->platform = pagePlatform();
    if (yieldBetweenFrames) {
        // Back to the browser after each loading frame and each picture, so
        // that no one task keeps it long.
        page.show->platform.swapBuffers = [] { yieldAfter(kStartupTaskMs); };
        page.show->platform.textureLoaded = [](int, bool) { yieldAfter(kStartupTaskMs); };
    }
    int width = 0, height = 0;
    emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &width,
                                             &height);
    // Before the start button the loading frames are never seen (the canvas
    // is hidden while they run): only their pictures' uploads are done.
    gl11SetDrawing(!yieldBetweenFrames);
    const bool started = openShow(*page.show, width, height);
    gl11SetDrawing(true);
    page.show->platform.swapBuffers = nullptr;
    page.show->platform.textureLoaded = nullptr;
    return started;
}

// A picture handed over after the start-up looked for it: into its slots,
// the GL's state as the show left it (the upload binds the new texture).
void uploadArrived(const std::string& path) {
    std::optional<Gl11Snapshot> gl;
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        if (fileOfSlot(slot) != path || state().textures[static_cast<size_t>(slot)] != 0) {
            continue;
        }
        if (!gl) {
            gl = gl11Save();
        }
        DecodedPicture picture;
        if (!decodeTexture(path.c_str(), picture) ||
            !uploadTexture(picture, &state().textures[static_cast<size_t>(slot)], true, GL_CLAMP)) {
            noteFileMissing(path.c_str(), "not a picture it can read");
        }
    }
    if (gl) {
        gl11Restore(**gl);
    }
}

// Whether the show may run on: false while files the frames ahead need
// are not here, the music stopped meanwhile and the page told; a seek's
// frame not drawn yet is drawn once they are.
bool filesAhead() {
    constexpr int32_t kAhead = 100; // 2 s: a file that comes just in time does not stop it
    const int32_t frame = state().frameCounter;
    const std::string waiting = waitingFor(frame, page.play.drawPending ? 1 : kAhead);
    if (!waiting.empty()) {
        if (!page.play.buffering) {
            page.play.buffering = true;
            webSoundPause();
            notifyBuffering(waiting.c_str());
        }
        return false;
    }
    if (page.play.drawPending) {
        page.play.drawPending = false;
        page.beforeShown = momentNow();
        stepShow(*page.show, true);
    }
    if (page.play.buffering) {
        page.play.buffering = false;
        notifyBuffering("");
        if (!page.play.paused) {
            page.show->stats.catchUpPending = false;
            const int32_t shown = std::max(state().frameCounter - 1, 0);
            webSoundPlayFrom(static_cast<double>(shown) * kFrameMs / 1000.0);
        }
    }
    return true;
}

EM_BOOL animationFrame(double, void*) {
    if (page.play.ended || page.play.escapeRequested) {
        FSOUND_Close();
        const LoopStats& stats = page.show->stats;
        const double drawn = static_cast<double>(std::max<int64_t>(stats.drawnFrames, 1));
        notifyPage(page.play.ended ? "ended" : "stopped", static_cast<int>(stats.drawnFrames),
                   static_cast<int>(stats.catchUpSteps), page.play.lagSumMs / drawn,
                   page.play.lagMostMs, page.play.longestPassMs, page.play.longestPassFrame,
                   page.play.drawScale.least());
        setDrawScale(1.0);
        page.running = false;
        return EM_FALSE;
    }
    if ((page.play.drawPending || !page.play.paused) && !filesAhead()) {
        return EM_TRUE; // the last frame stays on the canvas until they come
    }
    if (page.play.paused) {
        return EM_TRUE; // the last frame stays on the canvas
    }
    // A pass as soon as the next frame's moment has come: the desktop
    // busy-waits for it, the page waits for the first display refresh after
    // it. (Pacing by 20 ms from the last pass would draw every other refresh
    // at 60 Hz: 30 frames a second.)
    page.play.passStartMs = emscripten_get_now();
    page.play.inPass = true;
    page.play.ended = !runRefreshPass(*page.show);
    page.play.inPass = false;
    if (page.play.holdFirstFrame && page.show->stats.drawnFrames > 0) {
        FSOUND_Close();
        notifyPage("held", static_cast<int>(page.show->stats.drawnFrames), 0, 0, 0, 0, 0, 1);
        page.running = false;
        return EM_FALSE;
    }
    const double passMs = emscripten_get_now() - page.play.passStartMs;
    if (passMs > page.play.longestPassMs) {
        page.play.longestPassMs = passMs;
        page.play.longestPassFrame = static_cast<int>(state().frameCounter);
    }
    if (page.play.drawScaleChanged) {
        page.play.drawScaleChanged = false;
        setDrawScale(page.play.drawScale.scale());
    }
    return EM_TRUE;
}

// The least share of the window to draw at: the show's own 640x480, or the
// whole window where it is smaller.
double showFloorScale() {
    double width = 0.0, height = 0.0;
    emscripten_get_element_css_size("#canvas", &width, &height);
    const double pixels = width * emscripten_get_device_pixel_ratio();
    return pixels > kShowWidth ? kShowWidth / pixels : 1.0;
}

} // namespace

extern "C" {

// The WebGL 2 context on the page's canvas, with the show's fixed state.
EMSCRIPTEN_KEEPALIVE int vemu_open(int width, int height) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_TRUE; // screenshots read the last frame
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0 ||
        emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::fprintf(stderr, "vemu: no WebGL 2 context (%d)\n", static_cast<int>(context));
        return 0;
    }
    resizeViewport(width, height);
    return 1;
}

// The canvas changed size: the projection follows, as the desktop window's does.
EMSCRIPTEN_KEEPALIVE void vemu_resize(int width, int height) {
    resizeViewport(width, height);
}

// The show's files, one per line, in the order the show first draws them
// (the music first: it plays from the start): that frame, a tab, the file.
EMSCRIPTEN_KEEPALIVE const char* vemu_data_files() {
    std::vector<std::pair<int32_t, std::string>> files;
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        const std::string file = fileOfSlot(slot);
        if (!file.empty()) {
            files.emplace_back(firstDrawn(slot), file);
        }
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    static std::string list;
    list = "0\t" + std::string(kMusicPath) + "\n";
    for (const auto& [frame, file] : files) {
        list += std::to_string(frame) + "\t" + file + "\n";
    }
    if (!arrivals.listed) {
        arrivals.listed = true;
        for (const auto& entry : files) {
            arrivals.notYet.insert(entry.second);
        }
    }
    return list.c_str();
}

// A picture of the show, written into the program's files: uploaded at
// once where the start-up has run, else when it has.
EMSCRIPTEN_KEEPALIVE void vemu_file_arrived(const char* path) {
    arrivals.notYet.erase(path);
    if (page.prepared) {
        uploadArrived(path);
    } else if (page.show != nullptr) {
        arrivals.duringStartup.emplace_back(path);
    }
}

// The music streamed: FSOUND_Sample_Load of it takes the bytes as they come.
EMSCRIPTEN_KEEPALIVE void vemu_stream_music() {
    webSoundStream(kMusicPath);
}
EMSCRIPTEN_KEEPALIVE void vemu_music_bytes(const uint8_t* bytes, int size, int last) {
    webSoundStreamBytes(bytes, static_cast<size_t>(std::max(size, 0)), last != 0);
}
// Decodes for about budgetMs; 1 while more has come than is decoded.
EMSCRIPTEN_KEEPALIVE int vemu_music_decode(double budgetMs) {
    return webSoundStreamDecode(budgetMs) ? 1 : 0;
}
// Empty while the music is fine (or still coming); "fail: why" where none
// of it decodes, "short: why" where it ends before the show.
EMSCRIPTEN_KEEPALIVE const char* vemu_music_state() {
    static std::string text;
    std::string problem;
    text.clear();
    if (webSoundDecodedMs(&problem) == std::numeric_limits<double>::infinity()) {
        const double decodedMs = webSoundLengthMs();
        if (decodedMs <= 0.0) {
            text = "fail: " + std::string(problem.empty() ? "not an Ogg Vorbis file" : problem);
        } else if (const std::string why =
                       musicCutShort(static_cast<unsigned>(decodedMs * kMusicRate / 1000.0));
                   !why.empty()) {
            text = "short: " + why;
        }
    }
    return text.c_str();
}

// What a start at `frame` waits for, the next `count` frames' files: empty
// when they are here.
EMSCRIPTEN_KEEPALIVE const char* vemu_waiting_for(int frame, int count) {
    static std::string text;
    text = waitingFor(frame, count);
    return text.c_str();
}

// The start-up, run while the start screen shows: every picture uploaded,
// the music decoded and held back, frame 0 drawn once (unseen) so the
// browser has compiled and uploaded what the first frames need. The start
// button then only starts the sound and the clock. Returns an empty text,
// or why the show cannot start.
EMSCRIPTEN_KEEPALIVE const char* vemu_prepare() {
    vemu_data_files(); // every file not here yet is one still to come
    page = Page{};
    webSoundHoldPlay(true);
    webSoundDecodeInParts(true);
    const bool started = openPageShow(true);
    webSoundDecodeInParts(false);
    webSoundHoldPlay(false);
    if (!started || !page.startupProblem.empty()) {
        return page.startupProblem.empty() ? "the start-up did not finish"
                                           : page.startupProblem.c_str();
    }
    for (const std::string& path : arrivals.duringStartup) {
        uploadArrived(path);
    }
    arrivals.duringStartup.clear();
    noteMoment();
    stepShow(*page.show, true);
    glFinish();
    goTo(page.moments.at(0));
    page.prepared = true;
    return "";
}

// The moments of the show not noted yet, noted for about `budgetMs` (on
// the start screen, in a pause, or in the browser's idle time between the
// frames of a show that plays), so that any seek runs up 250 frames at
// most. The show's own state is put back as it stood. 1 while more remain.
EMSCRIPTEN_KEEPALIVE int vemu_note_slice(double budgetMs) {
    constexpr int32_t kLastMoment = kLastShownFrame / kMomentEvery * kMomentEvery;
    if (!page.prepared ||
        (page.notingAt && page.notingAt->show.values.frameCounter >= kLastMoment)) {
        return 0;
    }
    const double end = emscripten_get_now() + budgetMs;
    const Moment live = momentNow();
    const bool liveExact = page.exactPath;
    goTo(page.notingAt ? *page.notingAt : page.moments.at(0));
    page.exactPath = true;
    while (emscripten_get_now() < end && state().frameCounter < kLastMoment) {
        runUpNoting(state().frameCounter + 10); // about a millisecond's work
    }
    page.notingAt = momentNow();
    goTo(live);
    page.exactPath = liveExact;
    return page.notingAt->show.values.frameCounter < kLastMoment ? 1 : 0;
}

// How far the moments are noted: a start at a later frame waits for them,
// so that its run-up is short.
EMSCRIPTEN_KEEPALIVE int vemu_noted_until() {
    return page.notingAt ? page.notingAt->show.values.frameCounter : 0;
}

// The frame of scene `index` drawn once, unseen, and the show put back as
// it stood: the browser's GL builds what a scene's drawing needs on its
// first use (Mesa and SwiftShader compile a program for each new state), so
// a first seek into the scene would wait for that. Past the last scene, the
// frame the show stands on is drawn, as the canvas held it. wait: until the
// GL has done it all (else the caller waits on a fence, without blocking).
// 1 while there are more scenes. Run once every moment is noted: each
// run-up is short.
EMSCRIPTEN_KEEPALIVE int vemu_warm_scene(int index, int wait) {
    constexpr int kScenes = static_cast<int>(std::size(kSchedule));
    constexpr int kEach = 3; // frames of each scene, at a sixth, a half and five sixths
    if (!page.prepared) {
        return 0;
    }
    const bool scene = index >= 0 && index < kScenes * kEach;
    const Moment live = momentNow();
    const bool liveExact = page.exactPath;
    if (scene) {
        const ScheduleRow& row = kSchedule[index / kEach];
        int32_t frame = row.first + (std::min(row.last, kLastShownFrame) - row.first) *
                                        (1 + 2 * (index % kEach)) / (2 * kEach);
        // The moment before it instead, where it lies in the scene: no
        // run-up (the craft scene's cost 150 ms here).
        if (const int32_t moment = frame / kMomentEvery * kMomentEvery; moment >= row.first) {
            frame = moment;
        }
        while (isFlashFrame(frame)) {
            ++frame; // all white: it would build nothing of the scene's own
        }
        if (!waitingFor(frame, 1).empty()) {
            return 1; // its pictures are still to come: the show's own frames warm it
        }
        standAt(frame);
    } else if (!waitingFor(state().frameCounter, 1).empty()) {
        return 0; // never a frame with a picture still to come
    }
    stepShow(*page.show, true);
    if (wait != 0) {
        // A pixel read back waits for the drawing itself (glFinish does not,
        // in Chromium), so that none of it is left for the show's first frames.
        GLubyte pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    goTo(live);
    page.exactPath = liveExact;
    return scene ? 1 : 0;
}

// The show on the animation frame, from `startFrame` (a link's moment, or
// a testing aid as the desktop's VEMU_START_FRAME) with its music from the
// same moment. hold (another, as VEMU_FIRST_FRAME): the show stands on the
// first frame it draws, without sound. Called from the page's start button
// (the gesture that lets sound play). Returns an empty text, or why the show
// cannot start.
EMSCRIPTEN_KEEPALIVE const char* vemu_start(int startFrame, int hold, int gentle) {
    if (!page.prepared) {
        return "the start-up has not run";
    }
    state().gentle = gentle != 0;
    page.play = Play{};
    page.beforeShown.reset();
    page.show->stats = LoopStats{};
    page.play.holdFirstFrame = hold != 0;
    page.play.drawScale = DrawScale(showFloorScale());
    if (startFrame < 0 || startFrame > kLastShownFrame) {
        startFrame = 0;
    }
    standAt(startFrame);
    // The start frame on the canvas at once (the show's clock waits for the
    // browser to settle, see webSoundStartHeld); the pixel read back leaves
    // none of the run-up's GL work for the show's first passes. A start at a
    // moment whose files are still to come draws it once they are.
    if (waitingFor(startFrame, 1).empty()) {
        vemu_warm_scene(-1, 1);
    } else {
        page.play.drawPending = true;
    }
    if (!webSoundStartHeld(static_cast<double>(startFrame) * kFrameMs / 1000.0)) {
        return "the music did not start";
    }
    emscripten_request_animation_frame_loop(animationFrame, nullptr);
    page.running = true;
    return "";
}

// A seek: the show stands at `frame`, its picture drawn at once, and plays
// on from there with its music, or stays paused. The frame shown, or -1
// before the show has started.
EMSCRIPTEN_KEEPALIVE int vemu_seek(int frame) {
    if (!page.prepared || page.play.ended) {
        return -1;
    }
    frame = std::clamp(frame, 0, static_cast<int>(kLastShownFrame));
    auto moment = page.moments.upper_bound(frame);
    --moment; // the last at or before the frame (moment 0 is always there)
    if (!page.exactPath || frame < state().frameCounter || moment->first > state().frameCounter) {
        standAt(frame);
    } else {
        runUpNoting(frame);
    }
    page.show->stats.catchUpPending = false;
    if (!waitingFor(frame, 1).empty()) {
        // Drawn once its files have come (filesAhead); the picture on the
        // canvas stays meanwhile, and the place is kept.
        page.play.drawPending = true;
        page.play.buffering = false;
        filesAhead();
        return frame;
    }
    page.play.drawPending = false;
    page.beforeShown = momentNow();
    stepShow(*page.show, true);
    if (!page.play.paused && !page.play.holdFirstFrame) {
        webSoundPlayFrom(static_cast<double>(frame) * kFrameMs / 1000.0);
    }
    return frame;
}

// The canvas was resized, which clears it: the frame it showed drawn again
// at the new size, where no pass of a playing show will (paused, held, the
// start screen), and the show left standing as it was.
EMSCRIPTEN_KEEPALIVE void vemu_redraw() {
    if (!page.prepared || (page.running && !page.play.paused)) {
        return;
    }
    if (!page.beforeShown) {
        vemu_warm_scene(-1, 0); // the start screen: the frame the show stands on
        return;
    }
    const Moment live = momentNow();
    goTo(*page.beforeShown);
    stepShow(*page.show, true);
    goTo(live);
}

// Pause (1) and play on (0), the music with the pictures.
EMSCRIPTEN_KEEPALIVE void vemu_pause(int on) {
    if (page.show == nullptr || page.play.ended || page.play.holdFirstFrame ||
        (on != 0) == page.play.paused) {
        return;
    }
    page.play.paused = on != 0;
    if (page.play.paused) {
        webSoundPause();
        return;
    }
    if (page.play.buffering) {
        return; // the music comes back with the files (filesAhead)
    }
    page.show->stats.catchUpPending = false;
    const int32_t shown = std::max(state().frameCounter - 1, 0);
    webSoundPlayFrom(static_cast<double>(shown) * kFrameMs / 1000.0);
}

// Whether the show stands paused: the one owner of that state.
EMSCRIPTEN_KEEPALIVE int vemu_paused() {
    return page.play.paused ? 1 : 0;
}

// A testing aid: `steps` catch-up steps, as a machine that fell that far
// behind runs them, for a seek to start from a show that caught up.
EMSCRIPTEN_KEEPALIVE void vemu_catch_up(int steps) {
    page.play.inPass = true;
    for (int i = 0; i < steps && page.show != nullptr && !page.play.ended; ++i) {
        stepShow(*page.show, false);
    }
    page.play.inPass = false;
}

// The frame on the canvas, or the seek's that waits for its files.
EMSCRIPTEN_KEEPALIVE int vemu_position() {
    if (page.show == nullptr) {
        return 0;
    }
    return page.play.drawPending ? state().frameCounter : std::max(state().frameCounter - 1, 0);
}

// The show's clock and its last frame shown, for the page's player.
EMSCRIPTEN_KEEPALIVE double vemu_frame_ms() {
    return kFrameMs;
}
EMSCRIPTEN_KEEPALIVE int vemu_last_shown_frame() {
    return kLastShownFrame;
}
// The show's own size in pixels: the sheets' tiles.
EMSCRIPTEN_KEEPALIVE int vemu_show_width() {
    return kShowWidth;
}
EMSCRIPTEN_KEEPALIVE int vemu_show_height() {
    return kShowHeight;
}

// The show's scenes as chapters, one per line: first frame, a tab, name.
EMSCRIPTEN_KEEPALIVE const char* vemu_chapters() {
    static std::string list;
    list.clear();
    for (const ScheduleRow& row : kSchedule) {
        list += std::to_string(row.first) + "\t" + sceneName(row.scene) + "\n";
    }
    return list.c_str();
}

// Escape: the show stops at its next animation frame.
EMSCRIPTEN_KEEPALIVE void vemu_stop() {
    page.play.escapeRequested = true;
}

// Frame-exact: the start-up without sound, the run-up to `frame` and
// `frame` drawn at full size, as democap draws it.
EMSCRIPTEN_KEEPALIVE int vemu_draw_frame(int frame, int width, int height) {
    if (page.show == nullptr) {
        openPageShow(false);
        FSOUND_Close();
    }
    glViewport(0, 0, width, height);
    TimelineStep runUp = TimelineStep::ShowEnded;
    if (frame >= state().frameCounter) {
        runUp = runShowUpTo(*page.show, frame);
    }
    if (runUp == TimelineStep::ShowEnded || stepShow(*page.show, true) == TimelineStep::ShowEnded) {
        return 0;
    }
    glFinish();
    return 1;
}

} // extern "C"

int main() {
    return 0; // the page drives everything through the calls above
}
