#pragma once
#include <functional>

// The show's own screen: the window it opens, a capture's default size and
// the units of the scenes' screen-space frame (demo/scenes/overlay.h).
inline constexpr int kShowWidth = 640;
inline constexpr int kShowHeight = 480;

// Fits viewport and the 45-degree perspective projection to a client size.
void resizeViewport(int width, int height);

// The show's 4:3 picture on a screen of another shape: the largest box of
// its shape centred in width x height, with bars either side (a wide
// screen) or above and below (a tall one).
struct ShowBox {
    int x;
    int y;
    int width;
    int height;
};
ShowBox showBoxIn(int width, int height);

// Full screen on a display of any shape: the picture drawn in showBoxIn's
// box at the show's own proportions, the bars black in both buffers
// (swapBuffers shows the first so the second can be cleared), and every
// later clear kept inside the box, so that a scene's coloured clear or
// white flash never reaches the bars.
void fitShowBox(int width, int height, const std::function<void()>& swapBuffers);

// The scenes blend with destination alpha and count on it reading 1, as on
// a visual without alpha planes. Alpha size is only a minimum to GLX and
// EGL, and many drivers and compositing desktops hand out 8 bits anyway:
// then the planes of both buffers are filled with 1 (swapBuffers shows the
// first so the second can be filled) and closed to writes for good. A
// context without alpha planes is left exactly as it is. Returns the alpha
// bits found.
int lockDestinationAlpha(const std::function<void()>& swapBuffers);
