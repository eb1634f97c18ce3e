/*
 * Turns democap's command line into Options, checks how the options combine, and works out the
 * frame bookkeeping that the capture code runs on. FramePlan decides which frames of the range are
 * grid slots, which are drawn, and which picture a skipped slot repeats. ChunkPlan and jobCount
 * cut the range into grid-aligned chunks for several jobs, and ffmpegArguments builds the encoder
 * command that reads the kept frames from a pipe. ProgressMeter turns per-frame counts into
 * throttled status text, keeping the run-up apart from the written range.
 */
#include "tools/democap/capture_plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace democap {

namespace {

using headless::parseCount;
using headless::parseRange;

// Each byte goes through unsigned char before std::tolower, because a negative char value would be
// undefined input to tolower.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The size check comes first, so the compare offset cannot underflow when tail is longer than
// text.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Negative input is clamped to zero and the rest is rounded to whole seconds. Minutes are not
// wrapped into hours: 125.6 gives "2:06" and 3700 gives "61:40".
std::string formatSeconds(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

} // namespace

// Matching ignores case, so "1080P" and "1080p" both give 1920x1080.
std::optional<std::pair<int, int>> namedSize(const std::string& name) {
    static const std::pair<const char*, std::pair<int, int>> sizes[] = {{"720p", {1280, 720}},
                                                                        {"1080p", {1920, 1080}},
                                                                        {"1440p", {2560, 1440}},
                                                                        {"2160p", {3840, 2160}}};
    for (const auto& [text, size] : sizes) {
        if (lower(name) == text) {
            return size;
        }
    }
    return std::nullopt;
}

// Products are taken in int64_t so that large sides cannot overflow the 4:3 test.
ShowArea showArea(const Options& o) {
    // 4:3 exactly, or asked to fill: the whole frame.
    if (o.stretch || static_cast<int64_t>(o.width) * 3 == static_cast<int64_t>(o.height) * 4) {
        return {0, 0, o.width, o.height};
    }
    int width = o.width;
    int height = o.height;
    // A frame wider than 4:3 gets bars left and right, with the width taken from the height. For
    // 1920x1080, 5760 > 4320, so the width is 1080*4/3 = 1440. Otherwise the bars go at top and
    // bottom. std::max keeps a tiny frame at one pixel at least.
    if (static_cast<int64_t>(o.width) * 3 > static_cast<int64_t>(o.height) * 4) {
        width = std::max(1, static_cast<int>(static_cast<int64_t>(o.height) * 4 / 3));
    } else {
        height = std::max(1, static_cast<int>(static_cast<int64_t>(o.width) * 3 / 4));
    }
    // The spare pixels are halved with flooring, so an odd leftover puts the extra pixel right or
    // top. In the 1920x1080 example, x = (1920-1440)/2 = 240 and y = 0.
    return {(o.width - width) / 2, (o.height - height) / 2, width, height};
}

// The name must have something before the extension, so a bare ".mp4" counts as a folder. The
// match ignores case, so "Show.MKV" is a video.
OutputKind outputKindOf(const std::string& path) {
    const std::string name = lower(path);
    for (const char* ext : {".mp4", ".mkv", ".webm"}) {
        if (endsWith(name, ext) && name.size() > std::string(ext).size() && name.back() != '/') {
            return OutputKind::Video;
        }
    }
    return OutputKind::PngFolder;
}

// The text is built from the constants, so the defaults and limits it prints stay in step with the
// code.
std::string usageText() {
    const std::string last = std::to_string(kLastShownFrame);
    return "Usage: democap [--package DIR] [--size WxH|NAME] [--stretch] [--samples N]\n"
           "               [--gentle] [--frames A-B] [--every K] [--skip LIST]\n"
           "               [--jobs N] [--allow-missing] --out PATH\n"
           "               [--flash-report FILE [--flash-plot PNG]]\n"
           "Renders the show headless, frame by frame, to pictures or a video, and\n"
           "measures its flashing.\n"
           "\n"
           "  --package DIR  folder holding data/ (default: the current directory\n"
           "                 where it has data/, else democap's own folder, else\n"
           "                 the installed one);\n"
           "                 a picture or the music missing or broken there is\n"
           "                 named and ends democap with status 1 before it writes\n"
           "  --allow-missing\n"
           "                 capture all the same: such pictures drawn blank, as\n"
           "                 the demo draws them, and a video without sound\n"
           "  --size WxH     frame size (default " +
           std::to_string(kShowWidth) + "x" + std::to_string(kShowHeight) +
           "), or a name for 16:9 video:\n"
           "                 720p (1280x720), 1080p (1920x1080), 1440p (2560x1440),\n"
           "                 2160p (3840x2160). The show is 4:3: in a frame of\n"
           "                 another shape it is drawn as large as fits, centred,\n"
           "                 with black bars (1440x1080 in 1080p)\n"
           "  --stretch      fill the whole frame instead (the show's shapes widen)\n"
           "  --gentle       the gentle show: each white flash drawn as a thin frame\n"
           "                 around the picture, on the same frames; all else the same\n"
           "  --samples N    samples per pixel: 1 (default), 2, 4 or 8; more give\n"
           "                 smooth edges to lines and shapes, pictures stay sharp\n"
           "                 (multisampling where the driver offers N, otherwise\n"
           "                 drawn larger and filtered down); slower\n"
           "  --frames A-B   frames to write, 0 to " +
           last + " (default 0-" + last +
           "); earlier\n"
           "                 frames are still run so every state is exact, but\n"
           "                 not drawn to size, so they cost little\n"
           "  --every K      keep every K-th frame of the range: A, A+K, ...\n"
           "  --skip LIST    frames run as catch-up steps instead of drawn,\n"
           "                 e.g. 650-700,2950; no picture for those\n"
           "  --out PATH     a folder: one PNG per frame, frame_NNNNN.png;\n"
           "                 a .mp4, .mkv or .webm file: a " +
           std::to_string(kFramesPerSecond) +
           " fps video through\n"
           "                 ffmpeg with " +
           std::string(kMusicPath) +
           " as its sound, if present\n"
           "                 (a skipped frame repeats the picture before it;\n"
           "                 with --every K each picture lasts K frames)\n"
           "                 Each file is written as NAME.part and renamed once\n"
           "                 whole; a stop or a failure leaves nothing under\n"
           "                 its final name (an old video stays)\n"
           "  --jobs N       processes sharing the frames out (default: one per core,\n"
           "                 at most " +
           std::to_string(kDefaultMostJobs) +
           "), each with its own run-up and its share\n"
           "                 of the GL driver's threads; the same output, byte for\n"
           "                 byte, as with one (a video's frames go to one ffmpeg\n"
           "                 in order). Each job holds the show's textures\n"
           "  --flash-report FILE\n"
           "                 measure the frames' flashing after WCAG 2.3.1 (the\n"
           "                 general and red flash thresholds) and write the\n"
           "                 failing stretches and each second's flashes to FILE;\n"
           "                 --out may then be left out. Needs every frame of the\n"
           "                 range (no --every, no --skip); a small --size will do\n"
           "  --flash-plot PNG\n"
           "                 with --flash-report: the flashes per second along the\n"
           "                 show as a picture, the scenes marked\n"
           "  --help         this text\n"
           "  --version      democap's version\n"
           "\n"
           "Testing aid (environment): VEMU_GL_ALPHA_BITS=N asks the GL context for\n"
           "N alpha bits, as many drivers give; the frames must not change.\n"
           "\n"
           "Exit status: 0 done, 1 failure while rendering or writing, 2 bad arguments,\n"
           "3 done, but the frames flash past the thresholds (--flash-report).\n";
}

// Walks the arguments once and stops at the first error, --help or --version, so anything after
// that point is never looked at. Value options may appear only once, while the three flags may
// repeat. The checks that combine options run after the loop, so their order on the command line
// does not matter.
ParseResult parseArguments(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    std::set<std::string> seen;
    // Sets the error state and returns a copy of result, so each failure site can simply return
    // fail(...).
    auto fail = [&result](std::string message) {
        result.status = ParseResult::Status::Error;
        result.error = std::move(message);
        return result;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // These are compared before any '=' split, so "--help=x" falls through and is reported as
        // an unknown "--help".
        if (name == "--help" || name == "-h") {
            result.status = ParseResult::Status::Help;
            return result;
        }
        if (name == "--version") {
            result.status = ParseResult::Status::Version;
            return result;
        }
        if (name.rfind("--", 0) != 0) {
            return fail("unexpected argument \"" + name + "\"");
        }
        // Splits at the first '=' only, so "--out=a=b" gives the value "a=b".
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        static const std::set<std::string> known{
            "--package", "--size",    "--frames",       "--every",      "--skip",
            "--out",     "--samples", "--flash-report", "--flash-plot", "--jobs"};
        // The flags never enter `seen`, which is why repeating them is accepted.
        if (name == "--stretch" || name == "--gentle" || name == "--allow-missing") {
            if (value) {
                return fail(name + " takes no value");
            }
            (name == "--stretch"  ? o.stretch
             : name == "--gentle" ? o.gentle
                                  : o.allowMissing) = true;
            continue;
        }
        if (known.count(name) == 0) {
            return fail("unknown option \"" + name + "\"");
        }
        if (!seen.insert(name).second) {
            return fail(name + " given twice");
        }
        // The next argument is taken as the value even when it starts with "--": "--out --jobs"
        // sets out to "--jobs".
        if (!value) {
            if (i + 1 >= args.size()) {
                return fail(name + " needs a value");
            }
            value = args[++i];
        }
        const std::string& v = *value;
        if (name == "--package") {
            if (v.empty()) {
                return fail("--package needs a folder");
            }
            o.packageDir = v;
            o.packageGiven = true;
        } else if (name == "--size" && namedSize(v)) {
            std::tie(o.width, o.height) = *namedSize(v);
        } else if (name == "--size") {
            std::string why;
            const auto size = cli::parseFrameSize(v, why);
            if (!size) {
                // A reason that begins "is not" gets the list of named sizes appended. Any other
                // reason is shown after the value as it stands.
                return fail(why.rfind("is not", 0) == 0
                                ? "--size \"" + v + "\" " + why + " nor 720p, 1080p, 1440p or 2160p"
                                : "--size " + v + ": " + why);
            }
            std::tie(o.width, o.height) = *size;
        } else if (name == "--frames") {
            // A list such as "0-10,20" is refused here, before parseRange sees it.
            if (v.find(',') != std::string::npos) {
                return fail("--frames takes one range, A-B");
            }
            std::string error;
            auto range = parseRange(v, error);
            if (!range) {
                return fail("--frames: " + error);
            }
            o.frames = *range;
        } else if (name == "--every") {
            const auto k = parseCount(v);
            // Zero is rejected, because every_ is later used as a divisor and as a loop step.
            if (!k || *k < 1) {
                return fail("--every \"" + v + "\" is not a whole number of at least 1");
            }
            o.every = static_cast<int>(*k);
        } else if (name == "--samples") {
            const auto n = parseCount(v);
            if (!n || (*n != 1 && *n != 2 && *n != 4 && *n != 8)) {
                return fail("--samples \"" + v + "\" is not 1, 2, 4 or 8");
            }
            o.samples = static_cast<int>(*n);
        } else if (name == "--jobs") {
            const auto n = parseCount(v);
            // Absent --jobs leaves 0, which jobCount reads as "use the core count".
            if (!n || *n < 1 || *n > kMostJobs) {
                return fail("--jobs \"" + v + "\" is not a whole number from 1 to " +
                            std::to_string(kMostJobs));
            }
            o.jobs = static_cast<int>(*n);
        } else if (name == "--skip") {
            std::string error;
            auto list = parseFrameList(v, error);
            if (!list) {
                return fail("--skip: " + error);
            }
            o.skip = std::move(*list);
        } else if (name == "--out") {
            if (v.empty()) {
                return fail("--out needs a folder or a video file name");
            }
            o.out = v;
        } else if (name == "--flash-report") {
            if (v.empty()) {
                return fail("--flash-report needs a file name");
            }
            o.flashReport = v;
        } else if (name == "--flash-plot") {
            if (v.empty()) {
                return fail("--flash-plot needs a file name");
            }
            o.flashPlot = v;
        }
    }
    // None of the option order matters from here on. Output is optional only when a flash report
    // is asked for.
    if (o.out.empty() && o.flashReport.empty()) {
        return fail("--out is required (a folder for PNGs, or a .mp4/.mkv/.webm file)");
    }
    if (!o.flashPlot.empty() && o.flashReport.empty()) {
        return fail("--flash-plot goes with --flash-report");
    }
    // The default jobs value of 0 passes this check, and jobCount then returns 1 for any flash
    // report.
    if (!o.flashReport.empty() && o.jobs > 1) {
        return fail("--flash-report reads the frames in order, in one job: leave out --jobs");
    }
    if (!o.flashReport.empty() && (o.every != 1 || !o.skip.empty())) {
        return fail("--flash-report measures every frame of the range: leave out --every and "
                    "--skip");
    }
    // By the check above, an empty out here always means a flash report alone.
    o.outputKind = o.out.empty() ? OutputKind::None : outputKindOf(o.out);
    // yuv420p, which ffmpegArguments always asks for, halves chroma in both directions, so both
    // sides must be even.
    if (o.outputKind == OutputKind::Video && (o.width % 2 != 0 || o.height % 2 != 0)) {
        return fail("a video needs an even width and height (--size " + std::to_string(o.width) +
                    "x" + std::to_string(o.height) + ")");
    }
    result.status = ParseResult::Status::Run;
    return result;
}

FramePlan::FramePlan(const Options& options)
    : range_(options.frames), every_(options.every), skip_(options.skip) {}

bool FramePlan::skipped(int32_t frame) const {
    // skip_ is sorted and merged: find the last range starting at or before frame.
    auto it = std::upper_bound(skip_.begin(), skip_.end(), frame,
                               [](int32_t f, const FrameRange& r) { return f < r.first; });
    // it is the first range starting after frame, and the one before it is checked. With skip
    // {650-700, 2950-2950}: frame 680 gives 680 <= 700, skipped; frame 720 gives 720 > 700, not
    // skipped; frame 600 has it at begin, not skipped.
    return it != skip_.begin() && frame <= std::prev(it)->last;
}

bool FramePlan::onGrid(int32_t frame) const {
    // With A=10 and K=3, frames 10, 13 and 16 are on the grid, but 11 is not, and neither is
    // anything past B.
    return frame >= range_.first && frame <= range_.last && (frame - range_.first) % every_ == 0;
}

int32_t FramePlan::gridCount() const {
    // Counts A, A+K, ... up to B. For 0-10 with K=3, 10/3+1 = 4 slots: 0, 3, 6, 9.
    return (range_.last - range_.first) / every_ + 1;
}

int32_t FramePlan::gridCountIn(int32_t from, int32_t to) const {
    from = std::max(from, range_.first);
    to = std::min(to, range_.last);
    if (from > to) {
        return 0;
    }
    const auto slotsUpTo = [this](int32_t frame) { return (frame - range_.first) / every_ + 1; };
    // slotsUpTo(first-1) would be (-1)/K+1 = 1, because division truncates toward zero, so from ==
    // first subtracts nothing instead. With range 0-10, K=3, from 4 to 9: 4 - 2 = 2 (frames 6 and
    // 9).
    return slotsUpTo(to) - (from > range_.first ? slotsUpTo(from - 1) : 0);
}

int32_t FramePlan::lastKeptBefore(int32_t frame) const {
    if (frame <= range_.first) {
        return -1;
    }
    // Rounds min(frame-1, B) down onto the grid, then walks back past skipped slots. With 0-100,
    // K=5, skip 40-60 and frame 58: it starts at 55, and 55, 50, 45, 40 are skipped, so 35 is
    // returned.
    int32_t f = range_.first + (std::min(frame - 1, range_.last) - range_.first) / every_ * every_;
    for (; f >= range_.first; f -= every_) {
        if (!skipped(f)) {
            return f;
        }
    }
    return -1;
}

ChunkPlan::ChunkPlan(const Options& options, int32_t gridSlotsPerChunk)
    : range_(options.frames), length_(std::max(gridSlotsPerChunk, 1) * options.every) {
    // Ceiling division. For range 0-99 with 25 slots and K=2, length is 50, giving 2 chunks: 0-49
    // and 50-99.
    count_ = (range_.last - range_.first) / length_ + 1;
}

FrameRange ChunkPlan::chunk(int32_t index) const {
    const int32_t first = range_.first + index * length_;
    // Only the last chunk is cut short at B. index is not range-checked here.
    return {first, std::min(first + length_ - 1, range_.last)};
}

int32_t gridSlotsPerChunk(const Options& options) {
    // 48 MiB of raw RGB (3 bytes a pixel) is held per chunk.
    constexpr int64_t kChunkBytes = 48 << 20;
    const int64_t frameBytes = static_cast<int64_t>(options.width) * options.height * 3;
    if (options.outputKind != OutputKind::Video) {
        return kFramesPerSecond;
    }
    // For 1920x1080, 50331648 / 6220800 gives 8 slots. For 3840x2160 it gives 2, raised to the
    // floor of 4. The result never exceeds one second of frames.
    return static_cast<int32_t>(std::clamp<int64_t>(kChunkBytes / frameBytes, 4, kFramesPerSecond));
}

int jobCount(const Options& options, int cores) {
    if (options.outputKind == OutputKind::None || !options.flashReport.empty()) {
        return 1; // the flash analysis reads the frames in order
    }
    // Without --jobs, the core count is clamped to 1..kDefaultMostJobs, so 16 cores give 8. More
    // jobs than chunks would leave some idle, hence the cap: a 3-chunk range runs 3.
    const int asked = options.jobs > 0 ? options.jobs : std::clamp(cores, 1, kDefaultMostJobs);
    return std::max(1, std::min(asked, ChunkPlan(options, gridSlotsPerChunk(options)).count()));
}

int32_t FramePlan::keptCount() const {
    int32_t count = 0;
    // Visits each grid slot and runs a binary search of the skip list for each one.
    for (int32_t f = range_.first; f <= range_.last; f += every_) {
        count += skipped(f) ? 0 : 1;
    }
    return count;
}

std::vector<std::string> ffmpegArguments(const Options& o, const std::string& musicPath) {
    const bool webm = endsWith(lower(o.out), ".webm");
    const bool mp4 = endsWith(lower(o.out), ".mp4");
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    // Input frames run at kFramesPerSecond/K, so each picture covers K timeline frames. The output
    // -r below brings the rate back to the full one by repeating frames.
    std::vector<std::string> a{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                               // the pictures, one every K timeline frames
                               "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-framerate",
                               std::to_string(kFramesPerSecond) + "/" + std::to_string(o.every),
                               "-i", "pipe:0"};
    if (!musicPath.empty()) {
        // The music starts with frame 0; cut it to the range so the video
        // keeps every frame even when the file is shorter or longer.
        const FramePlan plan(o);
        const double start = static_cast<double>(o.frames.first) / kFramesPerSecond;
        // gridCount*K frames always reaches at least B+1. For 0-10 with K=3 that is 12 frames,
        // because the last picture lasts K frames.
        const double length = static_cast<double>(plan.gridCount()) * o.every / kFramesPerSecond;
        char startText[32];
        char lengthText[32];
        std::snprintf(startText, sizeof startText, "%.3f", start);
        std::snprintf(lengthText, sizeof lengthText, "%.3f", length);
        // Placed before -i, -ss and -t are input options, so they trim only the music.
        a.insert(a.end(), {"-ss", startText, "-t", lengthText, "-i", musicPath});
    }
    // Only the piped video and the first audio stream of the music are taken. Any other streams in
    // the music file are dropped.
    a.insert(a.end(), {"-map", "0:v:0"});
    if (!musicPath.empty()) {
        a.insert(a.end(), {"-map", "1:a:0"});
    }
    // GL hands rows bottom first. RGB to YUV with the matrix players assume
    // for the size (BT.709 from 720 lines up, BT.601 below), in video range,
    // and all of it tagged, so nothing is left to guessing. The primaries are
    // BT.709 at every size: the show is drawn in sRGB's. The tags are set on
    // the frames themselves (setparams) as well as on the output: ffmpeg 7
    // lets frames that carry none override the output options with
    // "unknown".
    const bool hd = o.width >= 1280 || o.height >= 720;
    const std::string matrix = hd ? "bt709" : "smpte170m";
    a.insert(a.end(), {"-vf",
                       std::string("vflip,scale=out_color_matrix=") + (hd ? "bt709" : "bt601") +
                           ":out_range=tv:flags=accurate_rnd+full_chroma_int,format=yuv420p,"
                           "setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=" +
                           matrix,
                       "-r", std::to_string(kFramesPerSecond), "-colorspace", matrix,
                       "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});
    // .webm gets VP9 in constant-quality mode (-b:v 0 with -crf). .mp4 and .mkv both get x264.
    if (webm) {
        a.insert(a.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                           "-row-mt", "1", "-b:v", "0", "-crf", "32", "-pix_fmt", "yuv420p"});
    } else {
        a.insert(a.end(),
                 {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"});
    }
    if (!musicPath.empty()) {
        // AAC starts with 1024 frames of encoder priming, which MP4's edit
        // list hides and Matroska does not (the sound came 32 ms late):
        // Matroska gets Opus, whose pre-skip it carries.
        if (mp4) {
            a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
        } else {
            a.insert(a.end(), {"-c:a", "libopus", "-b:a", "160k"});
        }
    }
    if (mp4) {
        // Moves the MP4 index to the front of the file, so playback can start before the whole
        // file is read.
        a.insert(a.end(), {"-movflags", "+faststart"});
    }
    // Written beside the final name, which it takes only once whole: the
    // container is named, since the temporary name says none.
    a.insert(a.end(), {"-f", webm ? "webm" : mp4 ? "mp4" : "matroska", partialName(o.out)});
    return a;
}

std::string partialName(const std::string& out) {
    // "show.mp4" becomes "show.mp4.part". ffmpegArguments writes to this same name.
    return out + ".part";
}

std::optional<std::string> findExecutable(const std::string& name, const char* pathList) {
    // A name containing a slash is not looked up on the list. Only its execute permission is
    // checked, not whether it is a regular file.
    if (name.find('/') != std::string::npos) {
        return access(name.c_str(), X_OK) == 0 ? std::optional<std::string>(name) : std::nullopt;
    }
    // A null list becomes "", and the loop still runs once on it as an empty entry, so the current
    // directory is searched. A trailing ':' likewise adds "." as a last entry.
    const std::string list = pathList != nullptr ? pathList : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) {
            colon = list.size();
        }
        // An empty PATH entry means the current directory.
        std::string candidate =
            colon == start ? std::string(".") : list.substr(start, colon - start);
        candidate.append("/").append(name);
        struct stat info {};
        // S_ISREG passes over directories, whose execute bit would otherwise satisfy access.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = colon + 1;
    }
    return std::nullopt;
}

ProgressMeter::ProgressMeter(int32_t total, bool terminal, double minIntervalSeconds,
                             int32_t firstWritten)
    : total_(std::max(total, 1)), firstWritten_(std::clamp(firstWritten, 0, total_ - 1)),
      terminal_(terminal), minInterval_(minIntervalSeconds) {}

// Frames before firstWritten_ count against the run-up alone. After that, done and time are
// measured from the range's start. With firstWritten 1000 and total 3000, done 1500 reads as 500
// of 2000.
ProgressMeter::Phase ProgressMeter::phase(int32_t done, int32_t frame, double elapsed) {
    if (frame < firstWritten_) {
        return {done, firstWritten_, elapsed, true};
    }
    if (rangeStart_ < 0.0) {
        // lastElapsed_ still holds the previous frame's time here, because update sets it only
        // after phase returns.
        rangeStart_ = lastElapsed_; // when the range's first frame began
    }
    return {done - firstWritten_, total_ - firstWritten_, elapsed - rangeStart_, false};
}

// Off a terminal: a line every 5 percent of the range, every 25 of the
// run-up, which goes by fast.
int ProgressMeter::stepOf(const Phase& p) {
    // The run-up prints at most 4 steps (25% each) and the range 20 (5% each). For example, done 7
    // of 100 in the range is step 1.
    const int steps = p.runUp ? 4 : 20;
    return static_cast<int>(static_cast<int64_t>(p.done) * steps / std::max(p.total, 1));
}

std::string ProgressMeter::line(const Phase& p, int32_t frame) const {
    const double percent = 100.0 * p.done / std::max(p.total, 1);
    // With no time yet, fps is 0 and the time left shows "0:00" rather than dividing by zero.
    const double fps = p.seconds > 0.0 ? p.done / p.seconds : 0.0;
    const double left = fps > 0.0 ? (p.total - p.done) / fps : 0.0;
    char text[160];
    if (p.runUp) {
        std::snprintf(text, sizeof text,
                      "democap: frame %5d  run-up %5.1f%%  %7.1f fps  %s to frame %d",
                      static_cast<int>(frame), percent, fps, formatSeconds(left).c_str(),
                      static_cast<int>(firstWritten_));
    } else {
        std::snprintf(text, sizeof text, "democap: frame %5d  %5.1f%%  %7.1f fps  %s left",
                      static_cast<int>(frame), percent, fps, formatSeconds(left).c_str());
    }
    return text;
}

std::optional<std::string> ProgressMeter::update(int32_t done, int32_t frame, double elapsed) {
    const Phase p = phase(done, frame, elapsed);
    lastElapsed_ = elapsed;
    if (terminal_) {
        // Within minInterval_ of the last line nothing is written, except that the first line and
        // the line at done >= total always are.
        if (anyShown_ && elapsed - lastShown_ < minInterval_ && done < total_) {
            return std::nullopt;
        }
        anyShown_ = true;
        lastShown_ = elapsed;
        // Pad so a shorter line wipes out the end of a longer one.
        return std::string("\r").append(line(p, frame)).append("   ");
    }
    if (p.runUp != lastStepRunUp_) {
        lastStepRunUp_ = p.runUp;
        // The range restarts at step -1, so its 0% line prints even when the run-up already
        // reached a higher step.
        lastStep_ = -1; // each part has its own steps
    }
    const int step = stepOf(p);
    // Only a newly reached step prints, so a part gives at most one line per step.
    if (step <= lastStep_) {
        return std::nullopt;
    }
    lastStep_ = step;
    anyShown_ = true;
    return line(p, frame) + "\n";
}

// On a terminal this always rewrites the line and ends it with a newline. Off a terminal it prints
// only a step not yet printed or a part change; otherwise it returns an empty string.
std::string ProgressMeter::finish(int32_t done, int32_t frame, double elapsed) {
    const Phase p = phase(done, frame, elapsed);
    if (terminal_) {
        return std::string("\r").append(line(p, frame)).append("   \n");
    }
    const int step = stepOf(p);
    if (step > lastStep_ || p.runUp != lastStepRunUp_) {
        return line(p, frame) + "\n";
    }
    return "";
}

} // namespace democap
