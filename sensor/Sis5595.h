// The SiS5595 hardware monitor: start-up, one burst of value registers, and
// the conversion of its counts into volts and degrees.
//
// The start-up (register 0x40 <- 0x01, then a wait for the calendar clock's
// seconds to move on) runs once per process, guarded by g_bFirstRead. Each
// read selects register 0x60 once and reads ten bytes from the data port: the
// chip steps its index after each data read, so no further index write may
// come between them.
#pragma once

#include <array>
#include <cstdint>

#include "sensor/PortIo.h"

extern unsigned char g_bFirstRead;  // 1 until the monitor has been started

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

using Burst = std::array<std::int16_t, kBurstLength>;
using Readings = std::array<double, 5>;

// The temperature byte (b7) as the signed count s it holds, -128..127.
inline int TemperatureCount(const Burst& burst) { return burst[7] > 127 ? burst[7] - 256 : burst[7]; }

// Pure conversion of one burst: volts for channels 0..3, degrees for 4.
Readings Convert(const Burst& burst);

// Starts the monitor on the first call of the process, then reads a burst.
Burst ReadBurst(PortIo& io);

}  // namespace sensor
