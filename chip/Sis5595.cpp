/*
 * Turns a burst's counts into readings, and separately holds a caller back after the monitor's
 * start.
 */
#include "chip/Sis5595.h"

#include <ctime>

#include "platform/Clock.h"

namespace sensor {

Readings Convert(const Burst& b) {
  const int s = TemperatureCount(b);
  // Subtracting the negated step adds 140 per count: byte 253 is s = -3, so 8372 / 168.7, about
  // 49.6 degrees.
  return {static_cast<double>(b[0]) * kCoreScale, static_cast<double>(b[1]) * kIoScale,
          static_cast<double>(b[2]) * kFiveVoltScale, static_cast<double>(b[3]) * kTwelveVoltScale,
          static_cast<double>(kTemperatureOffsetCounts - s * (-kTemperatureCountStep)) * kTemperatureScale};
}

void AwaitFirstMeasurements() {
  const std::time_t t0 = platform::Time();
  std::time_t t1 = platform::Time();
  // Tested again after each sleep, so an early wake cannot end the wait.
  while (std::difftime(t1, t0) < 1.0) {
    platform::SleepUntilNextSecond();
    t1 = platform::Time();
  }
}

}  // namespace sensor
