#include "sensor/Sis5595.h"

#include <ctime>

#include "platform/Clock.h"

unsigned char g_bFirstRead = 1;

namespace sensor {

namespace {

PortIo* g_device = nullptr;

// Any device that answers nothing: reads float high, writes go nowhere.
class FloatingBus : public PortIo {
 public:
  void Out8(std::uint16_t, std::uint8_t) override {}
  std::uint8_t In8(std::uint16_t) override { return 0xFF; }
};

void StartMonitor(PortIo& io) {
  io.Out8(kIndexPort, kConfigRegister);
  io.Out8(kDataPort, kStartMonitor);
  // Let the monitor take its first measurements: wait until the calendar
  // clock's seconds count has moved on by one (at most a second), asleep
  // between readings of the clock rather than spinning.
  const std::time_t t0 = platform::Time();
  std::time_t t1 = platform::Time();
  while (std::difftime(t1, t0) < 1.0) {
    platform::SleepUntilNextSecond();
    t1 = platform::Time();
  }
  g_bFirstRead = 0;
}

}  // namespace

void SetPortDevice(PortIo* device) { g_device = device; }

PortIo& PortDevice() {
  static FloatingBus none;
  return g_device ? *g_device : none;
}

Burst ReadBurst(PortIo& io) {
  if (g_bFirstRead == 1) StartMonitor(io);
  io.Out8(kIndexPort, kFirstValueRegister);
  Burst b{};
  for (int k = 0; k < kBurstLength; ++k) b[static_cast<size_t>(k)] = io.In8(kDataPort);
  return b;
}

Readings Convert(const Burst& b) {
  // Byte 0xFF is s = -1: (8792 - 140) / 168.7, about 51.3 degrees.
  const int s = TemperatureCount(b);
  return {static_cast<double>(b[0]) * kCoreScale, static_cast<double>(b[1]) * kIoScale,
          static_cast<double>(b[2]) * kFiveVoltScale, static_cast<double>(b[3]) * kTwelveVoltScale,
          static_cast<double>(kTemperatureOffsetCounts - s * (-kTemperatureCountStep)) * kTemperatureScale};
}

}  // namespace sensor
