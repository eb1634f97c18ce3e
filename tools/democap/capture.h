#pragma once
// The capture itself: the show started as the demo starts it, run frame
// after frame, its kept frames read back into PNGs, a video or a flash
// report.
#include "tools/democap/capture_plan.h"
#include "tools/democap/jobs.h"

namespace democap {

// The capture in this process: the whole range, or, as one of several jobs
// (link), the chunks it takes. The status to end with.
int capture(const Options& options, const JobLink& link);
// Several jobs, this process handing out the chunks and, for a video, the
// one ffmpeg that gets every frame in order.
int captureInJobs(const Options& options, int jobs);

} // namespace democap
