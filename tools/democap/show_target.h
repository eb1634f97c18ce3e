#pragma once
// What a capture draws into: the offscreen context set up as the demo's
// window, and for --samples a multisampled framebuffer, or where the driver
// has none a larger frame filtered down, its wide lines scaled to match.
#include <GL/gl.h>
#include <GL/glext.h>
#include <string>

#include "headless/offscreen_gl.h"
#include "tools/democap/capture_plan.h"

namespace democap {

// A multisampled framebuffer the frames are drawn into, resolved into the
// back buffer before each read. Its colour has no alpha, so destination
// alpha reads 1 as the scenes expect.
class MultisampleTarget {
  public:
    // False where the driver has no framebuffer of at least `samples`.
    bool make(int width, int height, int samples) {
        if (!load()) {
            return false;
        }
        width_ = width;
        height_ = height;
        gl_.genFramebuffers(1, &framebuffer_);
        gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl_.genRenderbuffers(2, renderbuffers_);
        gl_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        gl_.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGB8, width, height);
        gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                    renderbuffers_[0]);
        gl_.getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples_);
        gl_.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        gl_.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width,
                                           height);
        gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                    renderbuffers_[1]);
        const bool complete = gl_.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        while (glGetError() != GL_NO_ERROR) {
        }
        if (!complete || samples_ < samples) {
            release();
            return false;
        }
        return true;
    }
    int samples() const { return samples_; }
    // Into the back buffer, where the read-back looks; then drawing goes on
    // in the multisampled one.
    void resolve() {
        gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        gl_.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl_.blitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                            GL_NEAREST);
        gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    void drawHere() { gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }
    ~MultisampleTarget() { release(); }

  private:
    struct Functions {
        PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
        PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
        PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
        PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
        PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
        PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
        PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample;
        PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
        PFNGLGETRENDERBUFFERPARAMETERIVPROC getRenderbufferParameteriv;
        PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
        PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
    };
    template <typename F> static bool find(F& function, const char* name) {
        function = reinterpret_cast<F>(OffscreenGl::function(name));
        return function != nullptr;
    }
    bool load() {
        return find(gl_.genFramebuffers, "glGenFramebuffers") &&
               find(gl_.bindFramebuffer, "glBindFramebuffer") &&
               find(gl_.deleteFramebuffers, "glDeleteFramebuffers") &&
               find(gl_.genRenderbuffers, "glGenRenderbuffers") &&
               find(gl_.bindRenderbuffer, "glBindRenderbuffer") &&
               find(gl_.deleteRenderbuffers, "glDeleteRenderbuffers") &&
               find(gl_.renderbufferStorageMultisample, "glRenderbufferStorageMultisample") &&
               find(gl_.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               find(gl_.getRenderbufferParameteriv, "glGetRenderbufferParameteriv") &&
               find(gl_.checkFramebufferStatus, "glCheckFramebufferStatus") &&
               find(gl_.blitFramebuffer, "glBlitFramebuffer");
    }
    void release() {
        if (framebuffer_ != 0) {
            gl_.bindFramebuffer(GL_FRAMEBUFFER, 0);
            gl_.deleteFramebuffers(1, &framebuffer_);
            gl_.deleteRenderbuffers(2, renderbuffers_);
            framebuffer_ = 0;
        }
    }
    Functions gl_{};
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
    GLint samples_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// The size each frame is drawn at and how: the show's area, times the
// supersampling factor where the driver has no multisampling for N.
struct RenderSetup {
    ShowArea area;
    int factor = 1;  // draw factor x factor pixels for each one written
    int samples = 1; // multisampling, in the target
};

// The context opened for the capture's size and samples; false with error
// set. quiet: no notes (all but the first of several jobs).
bool openForSamples(OffscreenGl& gl, MultisampleTarget& target, const Options& options,
                    RenderSetup& setup, bool quiet, std::string& error);

} // namespace democap
