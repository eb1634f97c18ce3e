#pragma once
// The video's file: written as NAME.part beside its final name, which it
// takes only once whole; a stop by a signal leaves nothing of it.
#include <string>
#include <sys/types.h>

#include "tools/democap/capture_plan.h"

namespace democap {

// From now on SIGINT, SIGTERM and SIGHUP stop the ffmpeg writing the video
// (setVideoWriter) and remove the part before the program ends.
void removePartOnSignals(const Options& options);
void setVideoWriter(pid_t writer);

// A whole video takes its final name (replacing a file there only now); a
// failed one goes, and error is said with what was left. Whole: ffmpeg
// ended well and the file holds every frame of the range. -1 where the
// capture goes on, else its exit status.
int endVideo(const Options& options, bool whole, std::string error);

} // namespace democap
