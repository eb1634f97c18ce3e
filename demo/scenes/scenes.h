#pragma once
#include <cstdint>

struct DemoState;

// Scene routines, called by the timeline on the frames of their rows of
// kSchedule (cues.h). Each takes the show's state; those with skipDraw draw
// nothing on catch-up steps and advance what they must, except the greeting
// tiles, which draw on every step (see drawTileBurstScene).

// sliding sprites (over the record, after kSpritesAfter)
void drawSlidingSprites(DemoState& state, bool skipDraw);

// picture flips
void toggleFlipFrames(DemoState& state);
// The trigger lists checkFlipTriggers takes; any other value flips nothing.
enum FlipList : int { kFlipListA = 0, kFlipListB = 1 };
void checkFlipTriggers(DemoState& state, int list);

// light trails and sparks
void drawLightTrails(DemoState& state, bool skipDraw);
void drawSparkBillboard(DemoState& state, float x, float y);

// craft
void drawCraftScene(DemoState& state, bool skipDraw);
void drawCraftWings();
void drawCraftCabin();
void drawCraftBody(DemoState& state);

// greeting tiles; false when memory ran out while building them
[[nodiscard]] bool initTileLists(DemoState& state);
void drawTileBurstScene(DemoState& state, bool skipDraw); // draws on catch-up steps too

// closing pictures
void drawClosingPictures(DemoState& state);

// spinning record
void drawSpinningRecord(DemoState& state, bool skipDraw);

// hall portraits
void drawHallPortraitScene(DemoState& state, bool skipDraw);
void drawRightScrollStrip(DemoState& state);
void drawLeftScrollStrip(DemoState& state);
void drawSurpriseCard(DemoState& state, bool skipDraw);

// phone pictures
// The modes drawPhoneScene takes; any other value draws nothing.
enum PhoneMode : int { kPhoneShake = 0, kPhoneRise = 1 };
void drawPhoneScene(DemoState& state, int mode, bool skipDraw);

// ties
void drawTiesScene(DemoState& state, bool skipDraw);

// strobe pictures
void drawHardFlashScene(DemoState& state, bool skipDraw);

// line grid credits (4803-5560) and quadric tower (6396-7125)
void drawGridCredits(DemoState& state);
void drawQuadricTower(DemoState& state);
