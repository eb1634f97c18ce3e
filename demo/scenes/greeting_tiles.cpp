/*
 * Builds and animates the greeting tiles: twelve pictures, each cut into a 10x10 grid of textured
 * tiles that fly forward, then drift and fade. fillTileLists allocates every tile at start-up. It
 * draws each tile's delay and drift, then each picture's offset, from state.random in a fixed
 * order, so the same generator state gives the same tiles. drawTileBurstScene then moves the tiles
 * one step on every call, counted in local frames. A tile belongs to its list in state.tileLists
 * once it is linked.
 */
#include "demo/scenes/greeting_tiles.h"
#include "demo/assets/manifest.h"

#include <GL/gl.h>

#include <cstdlib>
#include <new>

#include "demo/scenes/overlay.h"
#include "demo/scenes/scenes.h"
#include "demo/timeline/cues.h"
#include "demo/timeline/demo_state.h"

namespace {

constexpr int kFirstFrame = scheduleRowOf(SceneId::TileBurst).first; // local frame 1
// A unit of 5 gives a velocity of 0.0166667 per frame on that axis.
constexpr float kDriftStep = 0.0033333334f; // velocity per unit of (rand % 10 - 5)
// A flying corner's z goes 0, 2.9, ..., 14.5, then 17.4. There it is not below 17, so flight
// stops.
constexpr float kFlyStep = 2.9f;
constexpr float kFlyStop = 17.0f;
constexpr float kFadeStep = 0.06f;
constexpr float kGridStep = 0.1f;

void fillTile(Tile& tile, int column, int row, RandomGenerator& random) {
    // Tile (column, row) covers [column, column + 1] x 0.1 in x and the same in y, so ten tiles
    // span 0 to 1. The texture coordinates equal the positions, so each tile shows its own part of
    // the picture.
    const float x0 = static_cast<float>(column) * kGridStep;
    const float x1 = static_cast<float>(column + 1) * kGridStep;
    const float y0 = static_cast<float>(row) * kGridStep;
    const float y1 = static_cast<float>(row + 1) * kGridStep;
    // The corners go (x0,y0), (x0,y1), (x1,y1), (x1,y0): one winding around the quad.
    const float xs[4] = {x0, x0, x1, x1};
    const float ys[4] = {y0, y1, y1, y0};
    for (int n = 0; n < 4; ++n) {
        tile.corners[n][0] = xs[n];
        tile.corners[n][1] = ys[n];
        tile.corners[n][2] = 0.0f;
        tile.texcoords[n][0] = xs[n];
        tile.texcoords[n][1] = ys[n];
    }
    // Frames after the picture's start before this tile begins to fly.
    tile.delay = static_cast<float>(random.next() % 50);
    // Three draws in x, y, z order. Changing the count or order of draws changes every tile after
    // this one.
    for (float& v : tile.velocity) {
        v = static_cast<float>(random.next() % 10 - 5) * kDriftStep;
    }
    tile.alpha = 1.0f;
}

} // namespace

int tileStartFrame(int k) {
    // Truncated in double precision: picture 7 starts at 489, not 490.
    return static_cast<int>(static_cast<double>(100 * k) * 0.7);
}

int tileDriftFrame(int k) {
    // Drift starts 60 local frames after the picture shows.
    return tileStartFrame(k) + 60;
}

void fillTileLists(DemoState& state, TileAllocator allocateTile) {
    for (int list = 0; list < kGreetingPictures; ++list) {
        for (int column = 0; column < kTilesPerSide; ++column) {
            for (int row = 0; row < kTilesPerSide; ++row) {
                auto* tile = static_cast<Tile*>(allocateTile(sizeof(Tile)));
                if (tile == nullptr) {
                    throw std::bad_alloc();
                }
                try {
                    state.tileLists[list].add(tile);
                } catch (...) {
                    std::free(tile); // not linked, so still ours
                    throw;
                }
                // Filled only after it is linked, so a failed link draws nothing from
                // state.random.
                fillTile(*tile, column, row, state.random);
            }
        }
    }
    // Two offsets per picture, x then y, drawn after all tiles. With next() % 10 from 0 to 9, an
    // offset runs from -1.0 to -0.1.
    for (float& offset : state.tileOffsets) {
        offset = static_cast<float>(state.random.next() % 10) * kGridStep - 1.0f;
    }
}

bool initTileLists(DemoState& state, TileAllocator allocateTile) {
    // Only std::bad_alloc is caught and turned into false. Any other exception passes through.
    try {
        fillTileLists(state, allocateTile);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool initTileLists(DemoState& state) {
    // std::malloc matches the std::free that fillTileLists calls on a tile it could not link.
    return initTileLists(state, std::malloc);
}

void drawTileBurstScene(DemoState& state, bool) {
    // Drawn and advanced on every call, catch-up steps included: the tiles'
    // flight is counted in timeline frames.
    const int lt = state.frameCounter - (kFirstFrame - 1);

    // The background takes whatever blending is current: off until the last
    // picture starts, then on from the hand-off below.
    beginOverlay();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, state.textures[kGreetingBackgroundSlot]);
    drawScreenQuad(0.0f);
    endOverlay();

    // With the depth test off, the tiles blend over the background in drawing order.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(1.0f, 1.0f, 1.0f);

    for (int k = 0; k < kGreetingPictures; ++k) {
        const int start = tileStartFrame(k);
        // Picture k shows from lt = start + 1.
        if (lt <= start) {
            continue;
        }
        const bool drifting = lt > tileDriftFrame(k);
        glPushMatrix();
        glLoadIdentity();
        // Each picture sits at its own offset, 20 units into the screen.
        glTranslatef(state.tileOffsets[2 * k], state.tileOffsets[2 * k + 1], -20.0f);
        glBindTexture(GL_TEXTURE_2D, state.textures[kFirstGreetingSlot + k]);
        glEnable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        ItemList& tiles = state.tileLists[k];
        // first() and next() walk the list with its own cursor, so one walk at a time.
        for (void* item = tiles.first(); item != nullptr; item = tiles.next()) {
            auto* tile = static_cast<Tile*>(item);
            for (int n = 0; n < 4; ++n) {
                float* corner = tile->corners[n];
                glColor4f(1.0f, 1.0f, 1.0f, tile->alpha);
                glTexCoord2f(tile->texcoords[n][0], tile->texcoords[n][1]);
                glVertex3f(corner[0], corner[1], corner[2]);
                // Moved after it is emitted: a frame shows the previous
                // frame's positions, and the corners fade one step apart.
                if (static_cast<float>(start) + tile->delay < static_cast<float>(lt) &&
                    corner[2] < kFlyStop) {
                    corner[2] += kFlyStep;
                }
                if (drifting) {
                    corner[0] += tile->velocity[0];
                    corner[1] += tile->velocity[1];
                    corner[2] += tile->velocity[2];
                    // Alpha drops once per corner, 0.24 a frame. After 17 drops it is about -0.02
                    // and stops, a little over four drifting frames.
                    if (tile->alpha > 0.0f) {
                        tile->alpha -= kFadeStep;
                    }
                }
            }
        }
        glEnd();
        glPopMatrix();
    }

    // Once the last picture has started, blending stays on and the next
    // frames' background is drawn with it.
    if (lt <= tileStartFrame(kGreetingPictures - 1)) {
        // Before the last picture starts, blending is turned off. From that start on, it is left
        // on.
        glDisable(GL_BLEND);
    }
}
