// The calendar clock in whole seconds, behind a seam that tests can set.
//
// Provides: platform::Time(), standing in for the C library's time(), and
// SetClock to replace it.
#pragma once

#include <ctime>
#include <functional>

namespace platform {
std::time_t Time();
void SetClock(std::function<std::time_t()> clock);  // empty: the real clock
}  // namespace platform
