// webframes: renders chosen frames of the show through the GL 1.1 subset the
// browser build draws with, natively on OpenGL ES 3, to PNGs named as
// democap names its own. Set beside democap's frames, they show what the
// subset changes, without a browser.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "common/cli.h"
#include "demo/runtime/show.h"
#include "headless/offscreen_gl.h"
#include "headless/png_file.h"
#include "tools/democap/capture_plan.h"

namespace {

const char* const kUsage =
    "Usage: webframes [--package DIR] [--size WxH] --frames N[,N...] --out DIR\n"
    "Renders the given frames of the show through the GL 1.1 subset of the\n"
    "browser build, on OpenGL ES 3 (offscreen), as DIR/frame_NNNNN.png.\n"
    "Frames before each are run on one pixel, as democap runs them.\n"
    "\n"
    "  --package DIR  folder holding data/ (default: the current directory)\n"
    "  --size WxH     frame size (default 640x480)\n"
    "  --frames LIST  frames to write, as democap takes them (\"650-700,2950\")\n"
    "  --out DIR      an existing folder for the pictures\n"
    "  --help         this text\n"
    "  --version      the version\n";

// What parse fills in; frames is a set, so a frame named twice is rendered once, and main visits
// them in ascending order.
struct Options {
    std::string package = ".";
    std::string out;
    int width = kShowWidth;
    int height = kShowHeight;
    std::set<int32_t> frames;
};

int usageError(const std::string& message) {
    return cli::usageError("webframes", message);
}

// Returns the status to end with, or -1 to go on.
int parse(int argc, char** argv, Options& options) {
    // A non-negative status from this ends the run before any option is read, so --help or
    // --version need nothing else on the line.
    if (const int status = cli::answerHelpOrVersion("webframes", kUsage, argc, argv); status >= 0) {
        return status;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so a trailing option with none, such as a lone --out, is
        // refused rather than read past argv.
        if (i + 1 >= argc) {
            return usageError(arg + " needs a value");
        }
        // The value is consumed here, so the loop's own ++i lands on the next option.
        const std::string value = argv[++i];
        if (arg == "--package") {
            options.package = value;
        } else if (arg == "--out") {
            options.out = value;
        } else if (arg == "--size") {
            std::string why;
            const auto size = cli::parseFrameSize(value, why);
            if (!size) {
                return usageError("--size " + value + ": " + why);
            }
            std::tie(options.width, options.height) = *size;
        } else if (arg == "--frames") {
            // democap's frame lists, ranges and all, so both name the same frames.
            std::string error;
            const auto ranges = headless::parseFrameList(value, error);
            if (!ranges) {
                return usageError("--frames: " + error);
            }
            // Each inclusive range becomes single frames: "650-700,2950" gives 51 frames plus one,
            // 52 in all, with overlaps merging in the set.
            for (const headless::FrameRange& r : *ranges) {
                for (int32_t f = r.first; f <= r.last; ++f) {
                    options.frames.insert(f);
                }
            }
        } else {
            return usageError("unknown option " + arg);
        }
    }
    // Only --frames and --out have no default.
    if (options.frames.empty() || options.out.empty()) {
        return usageError("--frames and --out are needed");
    }
    return -1;
}

int fail(const std::string& message) {
    return cli::failure("webframes", message);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parse(argc, argv, options); status >= 0) {
        return status;
    }
    // A relative --out is made absolute against the starting folder, because the chdir into the
    // package below would change what it names; if getcwd fails, it stays relative.
    if (options.out.front() != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) {
            options.out = std::string(cwd) + "/" + options.out;
        }
    }
    // From here on, the show's data/ paths resolve inside the package folder.
    if (chdir(options.package.c_str()) != 0) {
        return fail("cannot enter " + options.package);
    }
    // An ES 3.0 context: what WebGL 2 offers in the browser.
    OffscreenGl gl;
    std::string glError;
    if (!gl.open(options.width, options.height, glError, OffscreenGl::Api::Es3)) {
        return fail(glError);
    }
    auto show = std::make_unique<Show>();
    show->platform.swapBuffers = [&gl] { gl.swap(); };
    // A failure the show reports through this hook, sound included, is only printed, and rendering
    // goes on.
    show->platform.fail = [](int, const char* reason) {
        std::fprintf(stderr, "webframes: note: %s; going on without sound\n", reason);
    };
    openShow(*show, options.width, options.height);

    // Sized once for the whole run: at 640x480, 1,228,800 bytes for RGBA and 921,600 for RGB.
    std::vector<uint8_t> rgba(static_cast<size_t>(options.width) * options.height * 4);
    std::vector<uint8_t> rgb(static_cast<size_t>(options.width) * options.height * 3);
    std::vector<uint8_t> scratch;
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, options.width, options.height);
    for (const int32_t frame : options.frames) {
        // Only the frames written are drawn to size.
        runShowUpTo(*show, frame);
        stepShow(*show, true);
        // Rows are read back with no padding, matching the width*4 stride rgba is indexed with.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, options.width, options.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Alpha is dropped: pixel i's red, green and blue move from bytes 4i..4i+2 to 3i..3i+2, so
        // pixel 2's red goes from byte 8 to byte 6.
        for (size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
            rgb[i * 3] = rgba[i * 4];
            rgb[i * 3 + 1] = rgba[i * 4 + 1];
            rgb[i * 3 + 2] = rgba[i * 4 + 2];
        }
        std::string error;
        // scratch is reused for every frame; the first write that fails ends the run, leaving
        // later frames unwritten.
        if (!headless::writePng(options.out + "/" + headless::frameFileName(frame), rgb.data(),
                                options.width, options.height, scratch, error)) {
            return fail(error);
        }
        // The swap comes only after the pixels are read, through the same hook the show itself
        // calls.
        show->platform.swapBuffers();
    }
    show.reset(); // frees GL objects while the context is current
    return 0;
}
