#include "demo/desktop/gl_window.h"
#include "demo/runtime/viewport.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Full screen keeps the show's shape: a 4:3 box as large as fits, centred,
// on wide, tall and 4:3 screens alike (no stretched ellipse of a record).
TEST(GlWindow, FullScreenDrawsThePictureInItsShapeBetweenBars) {
    const auto same = [](ShowBox a, ShowBox b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    EXPECT_TRUE(same(showBoxIn(1920, 1080), {240, 0, 1440, 1080})); // 16:9: bars either side
    EXPECT_TRUE(same(showBoxIn(1280, 720), {160, 0, 960, 720}));
    EXPECT_TRUE(same(showBoxIn(1024, 768), {0, 0, 1024, 768}));    // 4:3: no bars
    EXPECT_TRUE(same(showBoxIn(1080, 1920), {0, 555, 1080, 810})); // a portrait screen
    EXPECT_TRUE(same(showBoxIn(1366, 768), {171, 0, 1024, 768}));  // odd bars: a pixel apart
    const ShowBox tiny = showBoxIn(0, 0);
    EXPECT_GE(tiny.width, 0);
    EXPECT_GE(tiny.height, 0);
}

void send(Uint32 type, SDL_Keycode key) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void sendWindowEvent(SDL_WindowEventID what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void pumpAll() {
    while (pumpDemoMessage() != PumpResult::NoMessage) {
    }
}

// A press and its release handled back to back, before the loop looks at
// the held flag, must still end the show; other keys keep their held meaning.
TEST(GlWindow, AnEscapeTapIsNotLostButOneWhileMinimizedIsIgnored) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    sendWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    send(SDL_KEYDOWN, SDLK_ESCAPE);
    send(SDL_KEYUP, SDLK_ESCAPE);
    pumpAll();
    EXPECT_FALSE(demoWindowActive());
    EXPECT_FALSE(demoEscapeRequested()) << "a tap while minimized counts";

    sendWindowEvent(SDL_WINDOWEVENT_RESTORED);
    send(SDL_KEYDOWN, SDLK_SPACE);
    send(SDL_KEYUP, SDLK_SPACE);
    pumpAll();
    EXPECT_TRUE(demoWindowActive());
    EXPECT_FALSE(demoKeyHeld(0x20));
    EXPECT_FALSE(demoEscapeRequested());

    send(SDL_KEYDOWN, SDLK_ESCAPE);
    send(SDL_KEYUP, SDLK_ESCAPE);
    pumpAll();
    EXPECT_FALSE(demoKeyHeld(kVirtualKeyEscape));
    EXPECT_TRUE(demoEscapeRequested());
    SDL_Quit();
}

} // namespace
