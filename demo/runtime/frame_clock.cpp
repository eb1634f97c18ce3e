/*
 * Measures elapsed show time from the performance counter when the platform reports a nonzero
 * frequency, otherwise from the millisecond timer. startFrameClock fixes the source and start
 * point, and frameClockMs then converts each later reading to milliseconds since then.
 */
#include "demo/runtime/frame_clock.h"

void startFrameClock(FrameClock& clock, const TimerReading& now) {
    if (now.frequency > 0) {
        clock.frequency = now.frequency;
        clock.counterStart = now.counter;
        clock.usePerformanceCounter = true;
        clock.resolution = static_cast<float>(1.0 / static_cast<double>(now.frequency));
    } else {
        clock.usePerformanceCounter = false;
        clock.timerStartMs = now.milliseconds;
        clock.resolution = 0.001f;
        clock.frequency = 1000;
    }
}

double frameClockMs(const FrameClock& clock, const TimerReading& now) {
    if (clock.usePerformanceCounter) {
        const int64_t ticks = now.counter - clock.counterStart;
        // Ticks times seconds per tick, scaled to milliseconds: 500000 ticks at a frequency of
        // 1000000 give 500 ms.
        return static_cast<double>(ticks) * clock.resolution * 1000.0;
    }
    // Unsigned difference: the millisecond timer's wrap is harmless.
    const uint32_t elapsed = now.milliseconds - clock.timerStartMs;
    // With a resolution of 0.001 the factors cancel, so 250 elapsed timer milliseconds read as 250
    // ms.
    return static_cast<double>(elapsed) * clock.resolution * 1000.0;
}
