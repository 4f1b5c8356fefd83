// The calendar clock in whole seconds, behind a seam that tests can set.
//
// Provides:
// [X] platform::Time(), standing in for the C library's time()
// [X] SetClock, to replace it (tests)
// [X] SleepUntilNextSecond, a sleep until the next second of the clock Time()
//     reads (skipped while a replacement is set: it does not run with real time)
#pragma once

#include <ctime>
#include <functional>

namespace platform {
std::time_t Time();
void SetClock(std::function<std::time_t()> clock);  // empty: the real clock
void SleepUntilNextSecond();
}  // namespace platform
