/*
 * Sets up a fixed kShowWidth x kShowHeight orthographic frame and draws full-screen quads and
 * flashes in it. beginOverlay pushes both the projection and modelview matrices, and endOverlay
 * pops them in reverse order, so the two calls must pair. Everything drawn between them uses
 * screen units.
 */
#include "demo/scenes/overlay.h"

#include <GL/gl.h>

namespace {

constexpr float kW = kShowWidth;
constexpr float kH = kShowHeight;

} // namespace

void beginOverlay() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, kShowWidth, 0.0, kShowHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    // The timeline already loaded identity at the start of the frame.
    glPushMatrix();
}

void endOverlay() {
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void drawFlash(bool gentle, float z) {
    if (!gentle) {
        drawScreenQuad(z);
        return;
    }
    constexpr float kEdge = 8.0f;
    glBegin(GL_QUADS);
    // Four 8-unit bands: bottom and top across the full width, then left and right only between
    // them, so no corner is drawn twice.
    const float bands[4][4] = {{0.0f, 0.0f, kW, kEdge},
                               {0.0f, kH - kEdge, kW, kH},
                               {0.0f, kEdge, kEdge, kH - kEdge},
                               {kW - kEdge, kEdge, kW, kH - kEdge}};
    for (const auto& b : bands) {
        glVertex3f(b[0], b[1], z);
        glVertex3f(b[2], b[1], z);
        glVertex3f(b[2], b[3], z);
        glVertex3f(b[0], b[3], z);
    }
    glEnd();
}

void drawScreenQuad(float z) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, z);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(kW, 0.0f, z);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(kW, kH, z);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(0.0f, kH, z);
    glEnd();
}
