// The chip's burst: the ten value registers from 0x60 as one read of the
// chip gives them, whichever source read it.
//
// Provides: kBurstLength and Burst. Below every source: the conversion, the
// port traffic, the sample and the port helper all speak in bursts.
#pragma once

#include <array>
#include <cstdint>

namespace sensor {

constexpr int kBurstLength = 10;
using Burst = std::array<std::int16_t, kBurstLength>;

}  // namespace sensor
