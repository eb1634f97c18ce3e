#include "tools/democap/capture.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "demo/runtime/show.h"
#include "demo/runtime/sound.h"
#include "headless/offscreen_gl.h"
#include "headless/png_file.h"
#include "tools/democap/fail.h"
#include "tools/democap/flash_analysis.h"
#include "tools/democap/frame_readback.h"
#include "tools/democap/frame_sinks.h"
#include "tools/democap/show_target.h"
#include "tools/democap/video_file.h"

namespace democap {

namespace {

// Set in all but the first of several jobs, whose notes would say the same.
bool quietNotes = false;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool isReadableFile(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, R_OK) == 0;
}

// The start-up as the demo runs it, each file missing or broken named. The
// count of them: a capture without them stops, unless --allow-missing (then
// it draws such pictures blank and, where the demo would end, goes on
// without sound).
int openCapturedShow(Show& show, OffscreenGl& gl, const RenderSetup& setup, bool allowMissing) {
    show.platform.swapBuffers = [&gl] { gl.swap(); };
    std::string problem;
    show.platform.fail = [&problem](int status, const char* reason) {
        problem = std::string(reason != nullptr ? reason : "start-up failed") +
                  " (the demo would end here with status " + std::to_string(status) + ")";
    };
    int missing = 0;
    show.platform.fileMissing = [&missing, allowMissing](const char* path, const char* why) {
        ++missing;
        if (!quietNotes) {
            std::fprintf(stderr, "democap: %s: %s%s\n", path, why,
                         allowMissing ? "; captured all the same" : "");
        }
    };
    if (!openShow(show, setup.area.width * setup.factor, setup.area.height * setup.factor) &&
        problem.empty()) {
        problem = "start-up did not finish";
    }
    if (!problem.empty()) {
        ++missing;
        if (!quietNotes) {
            std::fprintf(stderr, "democap: %s%s: %s\n", allowMissing ? "note: " : "",
                         problem.c_str(),
                         allowMissing ? "the capture goes on" : "the capture cannot");
        }
    }
    show.platform.fail = nullptr; // the lambdas' captures end here
    show.platform.fileMissing = nullptr;
    return missing;
}

// The video's sound track: the music, where the package has it.
std::string musicFor(const Options& options) {
    if (isReadableFile(kMusicPath)) {
        return kMusicPath;
    }
    std::fprintf(stderr, "democap: note: no %s in %s; the video has no sound\n", kMusicPath,
                 options.packageDir.c_str());
    return "";
}

// Where the frames go: one PNG each into a folder, or a video through ffmpeg.
class FrameOutput {
  public:
    // videoFd: a job's pipe, where its video frames go instead of to ffmpeg.
    bool open(const Options& options, flash::Analyser* flashes, int videoFd, std::string& error) {
        width_ = options.width;
        height_ = options.height;
        video_ = options.outputKind == OutputKind::Video;
        flashes_ = flashes;
        if (video_ && videoFd >= 0) {
            rows_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
            pipe_.adopt(videoFd);
            return true;
        }
        if (options.outputKind == OutputKind::None) {
            rows_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
            return true;
        }
        if (!video_) {
            pngs_ = std::make_unique<PngSink>(options.out, width_, height_);
            return true;
        }
        rows_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
        const bool started = pipe_.start(ffmpegArguments(options, musicFor(options)), error);
        setVideoWriter(pipe_.child());
        return started;
    }

    // Reads a kept frame from the back buffer: must come before the swap,
    // which leaves the back buffer undefined. False when the writer failed.
    bool take(int32_t frame, const RenderSetup& setup) {
        if (pngs_ == nullptr) {
            readShowFrame(rows_, width_, height_, setup.area, setup.factor, drawn_);
            if (flashes_ != nullptr) {
                flashes_->add(frame, rows_.data());
            }
            return true;
        }
        std::vector<uint8_t>* picture = pngs_->acquire();
        if (picture == nullptr) {
            return false;
        }
        readShowFrame(*picture, width_, height_, setup.area, setup.factor, drawn_);
        if (flashes_ != nullptr) {
            flashes_->add(frame, picture->data());
        }
        pngs_->submit(picture, frame);
        ++written_;
        return true;
    }

    // A video frame on the output's grid: the last picture taken, so a
    // skipped frame leaves the one before on screen.
    bool sendVideoFrame(std::string& error) {
        if (!pipe_.write(rows_.data(), rows_.size(), error)) {
            return false;
        }
        ++written_;
        return true;
    }

    // A job's next chunk of video frames follows.
    bool beginChunk(int32_t chunk, int32_t frames, std::string& error) {
        const ChunkHeader header{chunk, frames};
        return pipe_.write(reinterpret_cast<const uint8_t*>(&header), sizeof header, error);
    }

    bool finish(std::string& error) {
        return video_ ? pipe_.finish(error) : pngs_ == nullptr || pngs_->finish(error);
    }
    bool video() const { return video_; }
    int32_t written() const { return written_; }

  private:
    int width_ = 0;
    int height_ = 0;
    bool video_ = false;
    flash::Analyser* flashes_ = nullptr;
    std::unique_ptr<PngSink> pngs_;
    VideoPipe pipe_;
    std::vector<uint8_t> rows_;  // video: the last picture taken
    std::vector<uint8_t> drawn_; // the drawn picture, before filtering down
    int32_t written_ = 0;
};

// The frames before `to` as the show would have run them (catch-up steps
// where the plan skips), unseen: a run-up on one pixel. `after` runs after
// each part.
void runUpFor(const FramePlan& plan, Show& show, int32_t to, const std::function<void()>& after) {
    while (show.state.frameCounter < to) {
        const int32_t frame = show.state.frameCounter;
        if (plan.skipped(frame)) {
            stepShow(show, false);
        } else {
            int32_t upTo = frame + 1;
            while (upTo < to && upTo < frame + kFramesPerSecond && !plan.skipped(upTo)) {
                ++upTo;
            }
            runShowUpTo(show, upTo);
        }
        after();
    }
}

// Runs the timeline from the state's frame to `last`, or to the show's end,
// handing the kept frames to the output (and to the video, where `send`).
// `after` runs after each frame. False when the output failed (error says
// why, when it can).
bool runSpan(Show& show, MultisampleTarget& target, const RenderSetup& setup, const FramePlan& plan,
             int32_t last, bool send, FrameOutput& out, std::string& error,
             const std::function<void(int32_t)>& after) {
    bool ok = true;
    while (ok) {
        const int32_t frame = show.state.frameCounter;
        const bool skip = plan.skipped(frame);
        if (stepShow(show, !skip) == TimelineStep::ShowEnded) {
            break; // kLastFrame: drawn but never shown
        }
        if (!skip) {
            if (plan.kept(frame)) {
                if (setup.samples > 1) {
                    target.resolve();
                }
                ok = out.take(frame, setup);
            }
            show.platform.swapBuffers();
            if (setup.samples > 1) {
                target.drawHere();
            }
        }
        if (ok && send && out.video() && plan.onGrid(frame)) {
            ok = out.sendVideoFrame(error);
        }
        after(frame);
        if (frame == last && !(frame == kLastShownFrame && plan.runsToShowEnd())) {
            break;
        }
    }
    return ok;
}

// The whole range in this process, with progress on stderr.
bool runFrames(Show& show, MultisampleTarget& target, const RenderSetup& setup,
               const Options& options, FrameOutput& out, std::string& error) {
    const FramePlan plan(options);
    ProgressMeter progress(plan.framesToRun(), isatty(STDERR_FILENO) != 0, 0.25,
                           options.frames.first);
    const auto start = std::chrono::steady_clock::now();
    runUpFor(plan, show, options.frames.first, [&] {
        const int32_t done = show.state.frameCounter;
        if (auto text = progress.update(done, done - 1, secondsSince(start))) {
            std::fputs(text->c_str(), stderr);
        }
    });
    int32_t lastRun = options.frames.first - 1;
    const bool ok = runSpan(
        show, target, setup, plan, plan.lastFrameToRun(), true, out, error, [&](int32_t frame) {
            lastRun = frame;
            if (auto text = progress.update(frame + 1, frame, secondsSince(start))) {
                std::fputs(text->c_str(), stderr);
            }
        });
    std::fputs(progress.finish(lastRun + 1, lastRun, secondsSince(start)).c_str(), stderr);
    return ok;
}

// One of several jobs: chunk after chunk, as they come free on the board,
// each after a run-up from where the job stands. A video's chunk that starts
// on skipped frames repeats the last picture kept before them: drawn here
// first, where this job has not drawn it already.
bool runChunks(Show& show, MultisampleTarget& target, const RenderSetup& setup,
               const Options& options, FrameOutput& out, const JobLink& link, std::string& error) {
    const FramePlan plan(options);
    const ChunkPlan chunks(options, gridSlotsPerChunk(options));
    const auto nothing = [] {};
    const auto counted = [&link](int32_t) { link.board->framesDone.fetch_add(1); };
    for (int32_t c = link.board->nextChunk.fetch_add(1); c < chunks.count();
         c = link.board->nextChunk.fetch_add(1)) {
        const FrameRange range = chunks.chunk(c);
        if (out.video()) {
            const int32_t before = plan.lastKeptBefore(range.first);
            if (plan.skipped(range.first) && before >= show.state.frameCounter) {
                runUpFor(plan, show, before, nothing);
                if (!runSpan(show, target, setup, plan, before, false, out, error,
                             [](int32_t) {})) {
                    return false;
                }
            }
            if (!out.beginChunk(c, plan.gridCountIn(range.first, range.last), error)) {
                return false;
            }
        }
        runUpFor(plan, show, range.first, nothing);
        if (!runSpan(show, target, setup, plan, range.last, true, out, error, counted)) {
            return false;
        }
    }
    return true;
}

const char* sceneNameAt(int32_t frame) {
    return sceneName(sceneAt(frame));
}

// The report into its file, the verdict and the failing stretches on stderr.
// 0 where the frames pass, 3 where they fail, 1 where the file fails.
int writeFlashReport(const flash::Report& report, const std::string& path,
                     const std::string& plotPath) {
    const std::string text = flash::reportText(report, sceneNameAt);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
        return fail("cannot write the flash report " + path);
    }
    if (!plotPath.empty()) {
        const flash::Plot plot = flash::plotPicture(report, sceneNameAt);
        std::vector<uint8_t> scratch;
        std::string error;
        if (!headless::writePng(plotPath, plot.rgb.data(), plot.width, plot.height, scratch,
                                error)) {
            return fail("cannot write the flash plot: " + error);
        }
    }
    std::fprintf(stderr, "democap: flashing %s the thresholds (report in %s)\n",
                 report.passes() ? "stays within" : "goes past", path.c_str());
    for (const flash::Stretch& s : report.failing) {
        std::fprintf(stderr, "democap:   frames %d to %d (%s): %d %s flashes in one second\n",
                     s.first, s.last, sceneNameAt((s.first + s.last) / 2), s.worstFlashes,
                     s.red ? "red" : "general");
    }
    return report.passes() ? 0 : 3;
}

} // namespace

int capture(const Options& options, const JobLink& link) {
    quietNotes = link.index > 0; // each note once, not once a job
    OffscreenGl gl;
    MultisampleTarget target;
    RenderSetup setup;
    std::string error;
    if (!openForSamples(gl, target, options, setup, quietNotes, error)) {
        return fail(error);
    }
    auto show = std::make_unique<Show>();
    show->state.gentle = options.gentle;
    show->state.lineScale = static_cast<float>(setup.factor);
    if (const int missing = openCapturedShow(*show, gl, setup, options.allowMissing);
        missing > 0 && !options.allowMissing) {
        // Said once, by the first job.
        if (quietNotes) {
            return 1;
        }
        return fail(std::to_string(missing) + " of the show's files " +
                    (missing == 1 ? "is" : "are") +
                    " missing or broken (above): nothing captured. --allow-missing "
                    "captures without them");
    }
    std::unique_ptr<flash::Analyser> flashes;
    if (!options.flashReport.empty()) {
        flashes = std::make_unique<flash::Analyser>(options.width, options.height);
    }
    FrameOutput out;
    if (!out.open(options, flashes.get(), link.videoFd, error)) {
        return fail(error);
    }
    bool ok = link.board != nullptr ? runChunks(*show, target, setup, options, out, link, error)
                                    : runFrames(*show, target, setup, options, out, error);
    ok = out.finish(error) && ok;
    if (!ok && error.empty()) {
        error = "stopped early";
    }
    if (out.video() && link.board == nullptr) {
        // A video that ffmpeg finished holds every frame of the range.
        const int32_t expected = FramePlan(options).gridCount();
        if (ok && out.written() != expected) {
            ok = false;
            error = std::to_string(out.written()) + " of " + std::to_string(expected) +
                    " video frames written";
        }
        if (const int status = endVideo(options, ok, error); status >= 0) {
            return status;
        }
    }
    if (!ok) {
        return fail(error);
    }
    show.reset();   // frees GL objects while the context is current
    FSOUND_Close(); // and the music
    if (link.board != nullptr) {
        return 0;
    }
    if (options.outputKind != OutputKind::None) {
        const int32_t written = out.written();
        const char* what = out.video() ? "video frame" : "picture";
        std::fprintf(stderr, "democap: %d %s%s in %s\n", written, what, written == 1 ? "" : "s",
                     options.out.c_str());
    }
    if (flashes != nullptr) {
        return writeFlashReport(flashes->finish(), options.flashReport, options.flashPlot);
    }
    return 0;
}

int captureInJobs(const Options& options, int jobs) {
    std::string error;
    VideoPipe pipe;
    const VideoWriter writer = [&pipe](const uint8_t* data, size_t size, std::string& why) {
        return pipe.write(data, size, why);
    };
    const bool video = options.outputKind == OutputKind::Video;
    if (video && !pipe.start(ffmpegArguments(options, musicFor(options)), error)) {
        return fail(error);
    }
    setVideoWriter(pipe.child());
    std::fprintf(stderr, "democap: %d jobs\n", jobs);
    const int status = runJobs(
        options, jobs, [&options](const JobLink& link) { return capture(options, link); },
        video ? &writer : nullptr, error);
    std::string finished;
    const bool encoded = pipe.finish(finished);
    if (video) {
        if (const int ended =
                endVideo(options, status == 0 && encoded, status != 0 ? error : finished);
            ended >= 0) {
            return ended;
        }
    }
    if (status != 0) {
        return fail(error);
    }
    if (!encoded) {
        return fail(finished);
    }
    const FramePlan plan(options);
    const int32_t written = video ? plan.gridCount() : plan.keptCount();
    const char* what = video ? "video frame" : "picture";
    std::fprintf(stderr, "democap: %d %s%s in %s\n", written, what, written == 1 ? "" : "s",
                 options.out.c_str());
    return 0;
}

} // namespace democap
