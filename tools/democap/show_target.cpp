#include "tools/democap/show_target.h"

#include <cstdio>
#include <cstdlib>

#include "demo/runtime/viewport.h"

namespace democap {

namespace {

// The offscreen context, set up like the demo's, with its destination alpha
// locked at 1 and its size within what the driver renders.
bool openShowGl(OffscreenGl& gl, int width, int height, std::string& error) {
    // VEMU_GL_ALPHA_BITS asks for alpha planes, as many drivers give them
    // unasked (a testing aid).
    const char* alphaBits = std::getenv("VEMU_GL_ALPHA_BITS");
    if (!gl.open(width, height, error, OffscreenGl::Api::ShowGl,
                 alphaBits != nullptr ? std::atoi(alphaBits) : 0)) {
        return false;
    }
    const int alpha = lockDestinationAlpha([&gl] { gl.swap(); });
    if (alphaBits != nullptr) {
        std::fprintf(stderr, "democap: the context has %d alpha bits\n", alpha);
    }
    GLint maxSize[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxSize);
    if (width > maxSize[0] || height > maxSize[1]) {
        error = "the GL driver renders at most " + std::to_string(maxSize[0]) + "x" +
                std::to_string(maxSize[1]);
        return false;
    }
    return true;
}

} // namespace

bool openForSamples(OffscreenGl& gl, MultisampleTarget& target, const Options& options,
                    RenderSetup& setup, bool quiet, std::string& error) {
    setup.area = showArea(options);
    if (!openShowGl(gl, setup.area.width, setup.area.height, error)) {
        return false;
    }
    if (options.samples == 1) {
        return true;
    }
    if (target.make(setup.area.width, setup.area.height, options.samples)) {
        setup.samples = target.samples();
        if (setup.samples != options.samples && !quiet) {
            std::fprintf(stderr, "democap: %d samples per pixel (the driver's nearest to %d)\n",
                         setup.samples, options.samples);
        }
        return true;
    }
    // Supersampling: the smallest square of samples holding N.
    setup.factor = 2;
    while (setup.factor * setup.factor < options.samples) {
        ++setup.factor;
    }
    gl.close();
    if (!openShowGl(gl, setup.area.width * setup.factor, setup.area.height * setup.factor, error)) {
        return false;
    }
    if (!quiet) {
        std::fprintf(
            stderr,
            "democap: the driver has no %d-sample framebuffer; drawing %dx%d and filtering "
            "down\n",
            options.samples, setup.area.width * setup.factor, setup.area.height * setup.factor);
    }
    return true;
}

} // namespace democap
