#include "platform/Clock.h"

#include <time.h>

namespace {
std::function<std::time_t()>& Clock() {
  static std::function<std::time_t()> clock;
  return clock;
}
}  // namespace

namespace platform {
std::time_t Time() { return Clock() ? Clock()() : std::time(nullptr); }
void SetClock(std::function<std::time_t()> clock) { Clock() = std::move(clock); }

void SleepUntilNextSecond() {
  if (Clock()) return;
  // time() counts the coarse real-time clock's seconds: the rest of its
  // current second is how long until time() moves on (a tick more at most,
  // as the coarse clock trails the precise one).
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  const long ns = 1000000000L - now.tv_nsec;  // 1..10^9
  timespec rest{ns / 1000000000L, ns % 1000000000L};
  nanosleep(&rest, nullptr);
}
}  // namespace platform
