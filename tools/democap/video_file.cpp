#include "tools/democap/video_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/democap/fail.h"

namespace democap {

// The video's temporary file and the ffmpeg writing it, for the signal
// handler: a stop leaves nothing, under its name or the final one. ffmpeg
// goes first, or it would finish the file (or make it anew) after it went.
namespace {

char videoPart[4096];
volatile pid_t videoWriter = -1;

void removePartAndStop(int signal) {
    if (videoWriter > 0) {
        kill(videoWriter, SIGKILL);
        waitpid(videoWriter, nullptr, 0);
    }
    if (videoPart[0] != '\0') {
        unlink(videoPart);
    }
    std::signal(signal, SIG_DFL);
    raise(signal);
}

} // namespace

void setVideoWriter(pid_t writer) {
    videoWriter = writer;
}

void removePartOnSignals(const Options& options) {
    if (options.outputKind != OutputKind::Video) {
        return;
    }
    const std::string part = partialName(options.out);
    std::snprintf(videoPart, sizeof videoPart, "%s", part.c_str());
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, removePartAndStop);
    }
}

namespace {

// The video frames in a file, counted by ffprobe from its packets (no
// decoding); -1 where it cannot be read.
long videoFramesIn(const std::string& file) {
    std::string quoted = "'";
    for (const char c : file) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    const std::string command = "ffprobe -v error -select_streams v:0 -count_packets "
                                "-show_entries stream=nb_read_packets -of csv=p=0 " +
                                quoted + " 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return -1;
    }
    long frames = -1;
    if (std::fscanf(p, "%ld", &frames) != 1) {
        frames = -1;
    }
    return pclose(p) == 0 ? frames : -1;
}

} // namespace

// A whole video takes its final name (replacing a file there only now); a
// failed one goes. Whole: ffmpeg ended well and the file holds every frame
// of the range (ffmpeg can end well on a full disk, with the file cut off).
// -1 where the capture goes on, else its exit status.
int endVideo(const Options& options, bool whole, std::string error) {
    videoWriter = -1; // reaped
    const std::string part = partialName(options.out);
    if (whole) {
        // Every Kth frame shown K times: the last at least once.
        const long expected = (FramePlan(options).gridCount() - 1L) * options.every + 1;
        const long found = videoFramesIn(part);
        if (found < expected) {
            whole = false;
            error = found < 0 ? "the video ffmpeg wrote cannot be read (is the disk full?)"
                              : "the video ffmpeg wrote holds " + std::to_string(found) + " of " +
                                    std::to_string(expected) + " frames (is the disk full?)";
        }
    }
    if (!whole) {
        std::remove(part.c_str());
        return fail(error + "; no video written to " + options.out);
    }
    if (std::rename(part.c_str(), options.out.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(part.c_str());
        return fail("cannot name the video " + options.out + ": " + why);
    }
    return -1;
}

} // namespace democap
