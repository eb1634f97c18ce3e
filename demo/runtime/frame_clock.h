#pragma once
#include <cstdint>

// The platform's timers as read at one moment.
struct TimerReading {
    // Ticks per second of the performance counter, 0 when there is none.
    int64_t frequency = 0;
    int64_t counter = 0;
    // Millisecond timer, used when there is no performance counter.
    uint32_t milliseconds = 0;
};

struct FrameClock {
    int64_t frequency = 0;
    float resolution = 0.0f; // seconds per tick
    uint32_t timerStartMs = 0;
    bool usePerformanceCounter = false;
    int64_t counterStart = 0;
};

void startFrameClock(FrameClock& clock, const TimerReading& now);
// Milliseconds since startFrameClock.
double frameClockMs(const FrameClock& clock, const TimerReading& now);
