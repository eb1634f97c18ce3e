/*
 * Sets the GL viewport and 45-degree perspective, either for the whole window or for a centred 4:3
 * box, and prepares both buffers for full-screen use. setViewport is the step they share.
 * fitShowBox and lockDestinationAlpha each clear one buffer, swap, then clear the other, so both
 * buffers start alike. Each restores the clear colour it found.
 */
#include "demo/runtime/viewport.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdint>

namespace {

void setViewport(int x, int y, int width, int height) {
    // A height of 0 would divide by zero in the aspect ratio below.
    if (height == 0) {
        height = 1; // a minimized window reports height 0
    }
    glViewport(x, y, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace

void resizeViewport(int width, int height) {
    setViewport(0, 0, width, height);
}

ShowBox showBoxIn(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Compares width:height with 640:480 by cross-multiplying in 64 bits, with no floats and no
    // overflow. For 1920x1080, wide = 921600 and tall = 691200, so the box is 691200/480 = 1440
    // wide at x = (1920 - 1440)/2 = 240.
    const int64_t wide = int64_t{width} * kShowHeight;
    const int64_t tall = int64_t{height} * kShowWidth;
    if (wide > tall) {
        const int boxWidth = static_cast<int>(tall / kShowHeight);
        return {(width - boxWidth) / 2, 0, boxWidth, height};
    }
    const int boxHeight = static_cast<int>(wide / kShowWidth);
    return {0, (height - boxHeight) / 2, width, boxHeight};
}

void fitShowBox(int width, int height, const std::function<void()>& swapBuffers) {
    GLfloat clear[4] = {0, 0, 0, 0};
    // Saved so the scenes' clear colour is put back after the black clears.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Off so these clears reach the bars outside the box.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    swapBuffers();
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    const ShowBox box = showBoxIn(width, height);
    glScissor(box.x, box.y, box.width, box.height);
    // Stays on, so every later clear is kept inside the box.
    glEnable(GL_SCISSOR_TEST);
    setViewport(box.x, box.y, box.width, box.height);
}

int lockDestinationAlpha(const std::function<void()>& swapBuffers) {
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    // No alpha planes: nothing is touched and 0 is returned.
    if (alphaBits <= 0) {
        return 0;
    }
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Only the alpha planes are written, so the colour already there survives.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    swapBuffers();
    glClear(GL_COLOR_BUFFER_BIT);
    // Alpha is closed to writes from here on, and colour is opened.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    return alphaBits;
}
