/*
 * Draws the grid-and-credits scene and the quadric tower. The first is a blue line grid the camera
 * moves into, with a credit page over it. The second is a textured quadric tower with bobbing
 * collars and turning rings, under an overlay page. Each call advances state (gridDepth and
 * creditSlot, or towerPhase), drawn or not. Each also leaves some GL state for what follows: the
 * grid leaves line smoothing and width on, and the tower leaves the depth test on.
 */
#include "demo/scenes/grid_and_tower.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdlib>

#include "demo/scenes/overlay.h"
#include "demo/scenes/quadrics.h"
#include "demo/scenes/scenes.h"
#include "demo/timeline/cues.h"
#include "demo/timeline/demo_state.h"

namespace {

constexpr float kGridStep = 0.8f;
// From -141 to 141: lines every 2 units give 142 per direction on each plane, and posts every 6
// units give 48 x 48.
constexpr int kGridExtent = 141;
constexpr int kLineSpacing = 2;
constexpr int kPostSpacing = 6;
constexpr float kTowerPhaseStep = 4.2f;

// With texture coordinates: the tower is textured.
GLUquadric* towerQuadric(DemoState& state) {
    return quadricOnce(state.towerQuadric, [](GLUquadric* q) { gluQuadricTexture(q, GL_TRUE); });
}

void drawGridLines(float lineScale) {
    glColor4f(0.0f, 0.0f, 0.8f, 0.3f);
    glEnable(GL_LINE_SMOOTH);
    // The host-set lineScale multiplies the 3-pixel width.
    glLineWidth(3.0f * lineScale);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_LINES);
    const float e = static_cast<float>(kGridExtent);
    // Floor and ceiling, lines on odd coordinates both ways.
    for (float y : {-1.0f, 1.0f}) {
        for (int u = -kGridExtent; u <= kGridExtent; u += kLineSpacing) {
            const float fu = static_cast<float>(u);
            glVertex3f(fu, y, -e);
            glVertex3f(fu, y, e);
            glVertex3f(-e, y, fu);
            glVertex3f(e, y, fu);
        }
    }
    // Posts between them, fading out away from the view axis.
    for (int a = -kGridExtent; a <= kGridExtent; a += kPostSpacing) {
        for (int b = -kGridExtent; b <= kGridExtent; b += kPostSpacing) {
            // Alpha is 0.6 at the centre and falls 0.005 per unit of |a| + |b|, reaching 0 at |a|
            // + |b| = 120. Posts farther out get a negative value.
            glColor4f(0.0f, 0.0f, 0.8f, gridPostAlpha(a, b));
            glVertex3f(static_cast<float>(a), -1.0f, static_cast<float>(b));
            glVertex3f(static_cast<float>(a), 1.0f, static_cast<float>(b));
        }
    }
    glEnd();
}

} // namespace

float gridPostAlpha(int a, int b) {
    return 0.6f - 0.005f * static_cast<float>(std::abs(a) + std::abs(b));
}

int gridCreditSlot(int frame, int current) {
    // The first page whose range holds the frame wins. Between pages, the current slot is kept, so
    // the last page stays up.
    for (const CreditPage& page : kCreditPages) {
        if (frame >= page.first && frame <= page.last) {
            return page.slot;
        }
    }
    return current;
}

void drawGridCredits(DemoState& state) {
    const int32_t frame = state.frameCounter;

    // The camera moves 0.8 units forward on each call until a flash frame resets it.
    state.gridDepth += kGridStep;
    glTranslatef(0.0f, 0.0f, -state.gridDepth);
    drawGridLines(state.lineScale);
    glLoadIdentity();

    beginOverlay();
    state.creditSlot = gridCreditSlot(frame, state.creditSlot);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, state.textures[state.creditSlot]);
    drawScreenQuad(0.0f);

    if (isFlashFrame(frame)) {
        // The white flash hides the grid jumping back to its start depth.
        glDisable(GL_TEXTURE_2D);
        // Reset to 0 here, so the next frame starts at 0.8 again.
        state.gridDepth = 0.0f;
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        drawFlash(state.gentle, 1.0f);
        glEnable(GL_TEXTURE_2D);
    }

    endOverlay();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // Line smoothing and width 3 stay on for whatever draws next.
}

void drawQuadricTower(DemoState& state) {
    // Read before this call's increment. sin(t x 0.1) repeats every 62.8 units of t, about 15
    // calls at 4.2 each.
    const float t = state.towerPhase;

    // Additive glow; the depth test comes back on for the rest of the show.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Additive: the tower's colours add to what is already drawn.
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(1.0f, 1.0f, 1.0f, 0.8f);
    glBindTexture(GL_TEXTURE_2D, state.textures[kSpotSlot]);

    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -20.0f);
    glTranslatef(0.0f, -2.0f, -4.0f);
    glRotatef(-60.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(15.0f, 0.0f, 1.0f, 0.0f);

    GLUquadric* q = towerQuadric(state);

    // Not pushed: every part below inherits this tilt and lift.
    glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
    glColor4f(1.0f, 0.0f, 0.0f, 0.8f);
    glTranslatef(0.0f, 1.0f, 0.0f);

    // The pole, 24 units each way along local z.
    cylinder(q, 1.0, 1.0, 24.0, 10, 7);
    glPushMatrix();
    glRotatef(-180.0f, 1.0f, 0.0f, 0.0f);
    // The second half is turned 180 degrees about x, so it runs along -z.
    cylinder(q, 1.0, 1.0, 24.0, 10, 7);
    glPopMatrix();

    // Bobbing collars.
    const float bob = std::sin(t * 0.1f);
    glColor4f(0.0f, 0.0f, 1.0f, 0.8f);
    glPushMatrix();
    // With bob from -1 to 1, the three collar bases range over z 0 to 4, -1 to 3 and -2 to 2.
    glTranslatef(0.0f, 0.0f, 2.0f * (bob + 1.0f));
    cylinder(q, 2.5, 2.5, 3.0, 8, 7);
    glPopMatrix();
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 2.0f * bob + 1.0f);
    cylinder(q, 4.0, 4.0, 2.5, 6, 7);
    glPopMatrix();
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 2.0f * bob);
    cylinder(q, 5.0, 5.0, 2.0, 7, 7);
    glPopMatrix();

    // Fixed collar.
    cylinder(q, 6.4, 6.4, 2.0, 8, 7);

    // Turning rings; the outer one turns on top of the middle one's turn.
    glColor4f(1.0f, 1.0f, 0.0f, 0.5f);
    glPushMatrix();
    // The inner ring's turn is pushed. The middle ring's y turn below is not, so it carries on to
    // the outer ring.
    glRotatef(t, 1.0f, 0.0f, 0.0f);
    disk(q, 8.0, 10.0, 8, 7);
    glPopMatrix();
    glRotatef(t, 0.0f, 1.0f, 0.0f);
    disk(q, 12.0, 14.0, 8, 7);
    glRotatef(t, 1.0f, 0.0f, 0.0f);
    disk(q, 16.0, 18.0, 8, 7);

    // Advanced after drawing, so the first call draws at the starting phase.
    state.towerPhase += kTowerPhaseStep;

    glDisable(GL_TEXTURE_2D);
    // Identity before the overlay, so the page does not take the tower's transforms.
    glLoadIdentity();

    beginOverlay();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, state.textures[kTowerPageSlot]);
    drawScreenQuad(0.0f);
    endOverlay();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
