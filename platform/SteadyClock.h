// The monotonic clock in seconds, for spans of time that a change of the
// calendar clock must not stretch or shrink.
//
// Provides:
// [X] platform::SteadySeconds(): seconds on std::chrono::steady_clock, from
//     an arbitrary start (only differences mean anything)
#pragma once

#include <chrono>

namespace platform {

inline double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
