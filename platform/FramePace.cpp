/*
 * Turns a refresh rate into a frame length and tells each job how much of the shared interval it
 * must still wait.
 */
#include "platform/FramePace.h"

#include <algorithm>
#include <cmath>

namespace pace {
namespace {
Micros g_interval{0};
}  // namespace

void SetFrameInterval(Micros interval) { g_interval = std::max(interval, Micros{0}); }

Micros FrameFromRefreshRate(double hertz) {
  if (!std::isfinite(hertz) || hertz <= 0) hertz = 60.0;
  hertz = std::clamp(hertz, 24.0, 240.0);
  // 60 Hz gives 16667 microseconds; 1000 Hz is clamped to 240 and gives 4167.
  return Micros{std::lround(1e6 / hertz)};
}

Micros FrameClock::Wait() const {
  if (!m_ran || g_interval <= Micros{0}) return Micros{0};
  const auto since = std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - m_last);
  return since >= g_interval ? Micros{0} : g_interval - since;
}

void FrameClock::Ran() {
  m_last = std::chrono::steady_clock::now();
  m_ran = true;
}

}  // namespace pace
