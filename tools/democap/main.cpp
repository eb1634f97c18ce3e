// democap: renders the show headless and frame-exact to PNGs or a video.
// The same start-up and timeline as the demo, driven one frame after another
// with no clock: every frame is drawn, as on a machine fast enough to never
// need a catch-up step, unless --skip asks for catch-up steps. This file
// reads the command line; capture.cpp runs the show.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/show_folder.h"
#include "common/version.h"
#include "tools/democap/capture.h"
#include "tools/democap/capture_plan.h"
#include "tools/democap/fail.h"
#include "tools/democap/frame_sinks.h"
#include "tools/democap/video_file.h"

using namespace democap;

namespace {

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Checks what the command line asks for and enters the package folder.
// Returns the status to end with, or -1 to go on.
int prepare(int argc, char** argv, Options& options) {
    const ParseResult parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.status == ParseResult::Status::Help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (parsed.status == ParseResult::Status::Version) {
        printVersion("democap");
        return 0;
    }
    if (parsed.status == ParseResult::Status::Error) {
        return cli::usageError("democap", parsed.error);
    }
    options = parsed.options;
    if (!options.packageGiven) {
        char current[4096];
        const std::string found = findShowFolder(
            getcwd(current, sizeof current) != nullptr ? current : "", executableFolder());
        if (!found.empty()) {
            options.packageDir = found;
        }
    }
    // Relative to where we were started, not to the package folder.
    if (!options.out.empty()) {
        options.out = absolutePath(options.out);
    }
    // Found out now, not after the whole run.
    for (std::string* path : {&options.flashReport, &options.flashPlot}) {
        if (path->empty()) {
            continue;
        }
        *path = absolutePath(*path);
        std::FILE* file = std::fopen(path->c_str(), "w");
        if (file == nullptr) {
            return fail("cannot write " + *path + ": " + std::strerror(errno));
        }
        std::fclose(file);
    }
    if (!isFolder(options.packageDir)) {
        return cli::usageError("democap", "--package " + options.packageDir + " is not a folder");
    }
    const bool video = options.outputKind == OutputKind::Video;
    if (video && !findExecutable("ffmpeg", std::getenv("PATH"))) {
        return fail("ffmpeg not found on PATH; it makes the video (Debian: apt-get install "
                    "ffmpeg), or give --out a folder for PNGs");
    }
    std::string error;
    if (options.outputKind == OutputKind::PngFolder && !makeFolders(options.out, error)) {
        return fail(error);
    }
    if (chdir(options.packageDir.c_str()) != 0) {
        return fail("cannot enter " + options.packageDir);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = prepare(argc, argv, options); status >= 0) {
        return status;
    }
    const int cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    const int jobs = jobCount(options, cores);
    removePartOnSignals(options);
    return jobs > 1 ? captureInJobs(options, jobs) : capture(options, JobLink{});
}
