#include "platform/Clock.h"

namespace {
std::function<std::time_t()>& Clock() {
  static std::function<std::time_t()> clock;
  return clock;
}
}  // namespace

namespace platform {
std::time_t Time() { return Clock() ? Clock()() : std::time(nullptr); }
void SetClock(std::function<std::time_t()> clock) { Clock() = std::move(clock); }
}  // namespace platform
