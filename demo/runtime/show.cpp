/*
 * Runs the show's timeline through its platform. openShow fits the viewport to the client size
 * before the start-up runs. stepShow reports the frame, then runs it, with the platform's unseen
 * switch on for a frame that is not drawn. runShowUpTo holds the switch on for the whole run. The
 * Unseen guard turns the switch on when made and off when destroyed, so the off call follows the
 * run.
 */
#include "demo/runtime/show.h"

#include "demo/assets/startup.h"
#include "demo/runtime/viewport.h"

namespace {

// Frames run while one lives with unseen set are run for their state alone.
class Unseen {
  public:
    Unseen(const Platform& platform, bool unseen)
        : setUnseen_(unseen && platform.setUnseen ? &platform.setUnseen : nullptr) {
        if (setUnseen_ != nullptr) {
            (*setUnseen_)(true);
        }
    }
    ~Unseen() {
        if (setUnseen_ != nullptr) {
            (*setUnseen_)(false);
        }
    }
    Unseen(const Unseen&) = delete;
    Unseen& operator=(const Unseen&) = delete;

  private:
    const std::function<void(bool)>* setUnseen_;
};

} // namespace

bool openShow(Show& show, int width, int height) {
    resizeViewport(width, height);
    return startDemo(show.state, show.platform);
}

TimelineStep stepShow(Show& show, bool drawn) {
    if (show.platform.frameRun) {
        // Reported before the frame runs, with the counter value it runs at.
        show.platform.frameRun(show.state.frameCounter, drawn);
    }
    // Lives until return, so setUnseen(false) comes after runTimelineFrame.
    const Unseen unseen(show.platform, !drawn);
    return runTimelineFrame(show.state, !drawn);
}

TimelineStep runShowUpTo(Show& show, int32_t frame) {
    const Unseen unseen(show.platform, true);
    return runUpTo(show.state, frame);
}
