// The one way to the chip: byte output and input on I/O ports.
//
// Provides: PortIo, the seam every port access goes through; the process's port
// device, chosen once in main and reached by the sensor code; the chip's port
// and register numbers. A device may report that it serves stale values.
#pragma once

#include <cstdint>

namespace sensor {

constexpr std::uint16_t kIndexPort = 0x295;
constexpr std::uint16_t kDataPort = 0x296;
constexpr std::uint8_t kConfigRegister = 0x40;
constexpr std::uint8_t kStartMonitor = 0x01;
constexpr std::uint8_t kFirstValueRegister = 0x60;
constexpr int kBurstLength = 10;

class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t In8(std::uint16_t port) = 0;
  // True while the device serves its last good values because the chip
  // could not be read (see StaleWatch); the caption shows it.
  virtual bool Stale() const { return false; }
};

// The device ReadSensors talks to. Set once at start-up (tests set their own).
void SetPortDevice(PortIo* device);
PortIo& PortDevice();

}  // namespace sensor
