#pragma once
// Long work in the page (the start-up, the music's decoding) handed back to
// the browser in short tasks: back to it once budgetMs have passed since the
// last time. Only from a call the page made asynchronously (emscripten_sleep
// unwinds it). Not at every step: each return costs the browser's timer
// delay, 4 ms and more once timers nest.
#include <emscripten.h>

inline void yieldAfter(double budgetMs) {
    static double since = 0;
    if (emscripten_get_now() - since >= budgetMs) {
        emscripten_sleep(0);
        since = emscripten_get_now();
    }
}

// The budget of each task before the start button: on a phone four times
// slower than this machine, still under the 50 ms past which a tap waits
// visibly.
inline constexpr double kStartupTaskMs = 8.0;
