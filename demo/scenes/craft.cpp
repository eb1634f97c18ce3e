/*
 * Draws the craft scene: a turning craft built from flat polygons and GLU quadrics in blue, red
 * and black, over the light trails, with a text overlay late in the scene. drawCraftScene advances
 * the turn from the frame counter before it decides whether to draw, so catch-up steps keep the
 * angle in step. drawCraftBody places each part by chaining translates and rotates on one
 * modelview matrix, mostly without pushes. Each placement is therefore relative to the part before
 * it, and moving one step shifts every part after it.
 */
#include <GL/gl.h>
#include <GL/glu.h>

#include "demo/assets/manifest.h"
#include "demo/scenes/overlay.h"
#include "demo/scenes/quadrics.h"
#include "demo/scenes/scenes.h"
#include "demo/timeline/cues.h"
#include "demo/timeline/demo_state.h"

namespace {

void blue() {
    glColor3f(0.0f, 0.0f, 1.0f);
}
void red() {
    glColor3f(1.0f, 0.0f, 0.0f);
}
void black() {
    glColor3f(0.0f, 0.0f, 0.0f);
}

GLUquadric* craftQuadric(DemoState& state) {
    // The state's craft quadric, with its draw style set to filled by the callback.
    return quadricOnce(state.craftQuadric, [](GLUquadric* q) { gluQuadricDrawStyle(q, GLU_FILL); });
}

// One wing slab: a face at z = zf and three edge quads from z = 0 to z = d. Called with zf = 0 and
// then zf = d, it gives both faces.
void wingQuads(float zf, float d) {
    glBegin(GL_QUADS);
    // face
    glVertex3f(0.0f, 0.0f, zf);
    glVertex3f(0.0f, -5.0f, zf);
    glVertex3f(-12.0f, -7.0f, zf);
    glVertex3f(-12.0f, -4.0f, zf);
    // lower edge
    glVertex3f(-12.0f, -7.0f, 0.0f);
    glVertex3f(-12.0f, -7.0f, d);
    glVertex3f(0.0f, -5.0f, d);
    glVertex3f(0.0f, -5.0f, 0.0f);
    // upper edge
    glVertex3f(-12.0f, -4.0f, 0.0f);
    glVertex3f(-12.0f, -4.0f, d);
    glVertex3f(0.0f, 0.0f, d);
    glVertex3f(0.0f, 0.0f, 0.0f);
    // tip
    glVertex3f(-12.0f, -7.0f, 0.0f);
    glVertex3f(-12.0f, -7.0f, d);
    glVertex3f(-12.0f, -4.0f, d);
    glVertex3f(-12.0f, -4.0f, 0.0f);
    glEnd();
}

// Engine pod: capped cylinder with a red nozzle at its far end.
void engine(GLUquadric* q) {
    // Caps only the near end, at z = 0.
    disk(q, 0.0, 1.5, 20, 20);
    cylinder(q, 1.5, 1.5, 12.0, 20, 20);
    // Not pushed: the caller's matrix stays 12 units along z. drawCraftBody takes this back with
    // its -12 after the first pod. The colour is left red.
    glTranslatef(0.0f, 0.0f, 12.0f);
    red();
    cylinder(q, 1.5, 1.5, 5.0, 20, 20);
}

void strut(GLUquadric* q) {
    // The blue 2-unit cylinder starts at the same origin, so it is drawn over the first two units
    // of the 6-unit one. The colour is left blue.
    cylinder(q, 1.3, 1.3, 6.0, 20, 20);
    blue();
    cylinder(q, 1.3, 1.3, 2.0, 20, 20);
}

void wheel(GLUquadric* q) {
    cylinder(q, 1.3, 1.3, 2.5, 20, 20);
    // Caps only the near end.
    disk(q, 0.0, 1.3, 20, 20);
}

} // namespace

void drawCraftScene(DemoState& state, bool skipDraw) {
    drawLightTrails(state, skipDraw);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -50.0f);
    // The craft jumps with the timeline, so catch-up steps turn it too.
    if (state.frameCounter % 10 == 0) {
        state.craftAngle += 45.0f;
    }
    // The angle and the light trails are already advanced, so a skipped frame leaves the same
    // state as a drawn one.
    if (skipDraw) {
        return;
    }

    // Opaque and without depth test, as the sparks leave it: later parts cover earlier ones.
    glRotatef(state.craftAngle, 1.0f, 1.0f, 1.0f);
    blue();
    glPushMatrix();
    // The scale is pushed, so only the wings are enlarged and the body keeps its size.
    glScalef(1.5f, 1.5f, 1.5f);
    drawCraftWings();
    glPopMatrix();
    drawCraftBody(state);

    if (state.frameCounter > kLastFrameWithoutText) {
        glLoadIdentity();
        beginOverlay();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The text page is alpha-blended over the whole screen. Texturing and blending are turned
        // off afterwards, so the next frame starts without them.
        glBindTexture(GL_TEXTURE_2D, state.textures[kCraftTextSlot]);
        drawScreenQuad(0.0f);
        endOverlay();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }
}

void drawCraftWings() {
    // Rotating 180 degrees about y maps z to -z. With d flipped to 1, the second slab spans z 0 to
    // -1 like the first, mirrored in x.
    for (int w = 0; w < 2; ++w) {
        // The second wing is the first turned half round; the turn stays applied.
        glRotatef(w == 0 ? 0.0f : 180.0f, 0.0f, 1.0f, 0.0f);
        const float d = w == 0 ? -1.0f : 1.0f;
        wingQuads(0.0f, d);
        wingQuads(d, d);
    }
}

void drawCraftCabin() {
    blue();
    // The same profile at both sides of the 6-unit-wide cabin.
    for (float z : {0.0f, 6.0f}) {
        // The profile is notched at (8, 1); the black triangle fills the notch.
        black();
        glBegin(GL_POLYGON);
        glVertex3f(8.0f, 1.0f, z);
        glVertex3f(8.0f, 4.0f, z);
        glVertex3f(11.0f, 1.0f, z);
        glEnd();
        blue();
        glBegin(GL_POLYGON);
        glVertex3f(0.0f, 0.0f, z);
        glVertex3f(0.0f, 2.3f, z);
        glVertex3f(4.0f, 6.0f, z);
        glVertex3f(6.0f, 6.0f, z);
        glVertex3f(8.0f, 4.0f, z);
        glVertex3f(8.0f, 1.0f, z);
        glVertex3f(11.0f, 1.0f, z);
        glVertex3f(12.0f, 0.0f, z);
        glEnd();
    }

    // These quads close the gap between the two profiles along z 0 to 6.
    glBegin(GL_QUADS);
    // floor
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(12.0f, 0.0f, 0.0f);
    glVertex3f(12.0f, 0.0f, 6.0f);
    glVertex3f(0.0f, 0.0f, 6.0f);
    // back slope
    glVertex3f(0.0f, 2.3f, 0.0f);
    glVertex3f(4.0f, 6.0f, 0.0f);
    glVertex3f(4.0f, 6.0f, 6.0f);
    glVertex3f(0.0f, 2.3f, 6.0f);
    // roof
    glVertex3f(4.0f, 6.0f, 0.0f);
    glVertex3f(6.0f, 6.0f, 0.0f);
    glVertex3f(6.0f, 6.0f, 6.0f);
    glVertex3f(4.0f, 6.0f, 6.0f);
    // front slope
    glVertex3f(6.0f, 6.0f, 0.0f);
    glVertex3f(8.0f, 4.0f, 0.0f);
    glVertex3f(8.0f, 4.0f, 6.0f);
    glVertex3f(6.0f, 6.0f, 6.0f);
    // nose
    glVertex3f(11.0f, 1.0f, 0.0f);
    glVertex3f(12.0f, 0.0f, 0.0f);
    glVertex3f(12.0f, 0.0f, 6.0f);
    glVertex3f(11.0f, 1.0f, 6.0f);
    // windscreen
    black();
    glVertex3f(8.0f, 4.0f, 0.0f);
    glVertex3f(11.0f, 1.0f, 0.0f);
    glVertex3f(11.0f, 1.0f, 6.0f);
    glVertex3f(8.0f, 4.0f, 6.0f);
    glEnd();
}

void drawCraftBody(DemoState& state) {
    GLUquadric* q = craftQuadric(state);

    // Every later transform in this function builds on this offset.
    glTranslatef(0.0f, -0.5f, -1.0f);

    // A square hull closed at its far end.
    glPushMatrix();
    glScalef(1.0f, 1.0f, 0.5f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
    // Four slices make a diamond cross-section, and the 45-degree turn before it makes that a
    // square.
    cylinder(q, 4.0, 4.0, 12.0, 4, 4);
    glTranslatef(0.0f, 0.0f, 12.0f);
    disk(q, 0.0, 4.0, 4, 4);
    glPopMatrix();

    // Not pushed from here on: the engines, struts, plate, wheels and cabin each start from where
    // the part before them left the matrix.
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glTranslatef(1.4f, -3.0f, 0.0f);
    engine(q);
    // Takes back the first engine's 12-unit step and moves 3 across to the second pod.
    glTranslatef(-3.0f, 0.0f, -12.0f);
    blue();
    engine(q);

    glTranslatef(0.2f, 3.0f, -17.5f);
    strut(q);
    glTranslatef(2.6f, 0.0f, 0.0f);
    red();
    strut(q);

    glTranslatef(-1.3f, 0.0f, -1.0f);
    red();
    // A flat square plate.
    glPushMatrix();
    glScalef(1.0f, 0.3f, 1.0f);
    glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
    blue();
    // Bottom, side and top of a four-sided box. The 45-degree turn squares it, and the 0.3 y scale
    // flattens it.
    disk(q, 0.0, 7.7, 4, 4);
    cylinder(q, 7.7, 7.7, 1.0, 4, 4);
    glTranslatef(0.0f, 0.0f, 1.0f);
    disk(q, 0.0, 7.7, 4, 4);
    glPopMatrix();

    glTranslatef(4.0f, 0.0f, -1.5f);
    wheel(q);
    // The second wheel, 8 units across from the first.
    glTranslatef(-8.0f, 0.0f, 0.0f);
    wheel(q);

    // Turns and places the frame in which drawCraftCabin draws its profiles.
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    glTranslatef(-7.0f, -1.3f, 2.0f);
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    drawCraftCabin();
}
