// The SiS5595 hardware monitor's rules: the conversion of its counts into
// volts and degrees, and the wait after its start.
#pragma once

#include <array>
#include <cstdint>

#include "chip/Burst.h"

namespace sensor {

constexpr double kCoreScale = 0.016;
constexpr double kIoScale = 0.016;
constexpr double kFiveVoltScale = 4.0 / 149.0;
constexpr double kTwelveVoltScale = 0.064;
// Degrees from the signed temperature count s: (8792 + 140 s) / 168.7.
constexpr int kTemperatureOffsetCounts = 8792;
constexpr int kTemperatureCountStep = 140;
constexpr double kTemperatureDivisor = 168.7;
constexpr double kTemperatureScale = 1.0 / kTemperatureDivisor;

using Readings = std::array<double, 5>;

// The temperature byte (b7) as the signed count s it holds, -128..127.
inline int TemperatureCount(const Burst& burst) { return burst[7] > 127 ? burst[7] - 256 : burst[7]; }

// Pure conversion of one burst: volts for channels 0..3, degrees for 4.
Readings Convert(const Burst& burst);

// After its start write the monitor needs time for its first measurements:
// waits until the calendar clock's seconds count has moved on by one (at
// most a second), asleep between readings of the clock rather than spinning.
void AwaitFirstMeasurements();

}  // namespace sensor
