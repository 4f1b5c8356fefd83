// Byte output and input on I/O ports, where the ports are real: the port
// helper's chip, the simulated chip and the tests' recording devices.
//
// Provides: PortIo, the seam every port access goes through; the chip's port
// and register numbers; the two sequences of port accesses the chip is read
// with, shared by the program's port path and the port helper. Each burst
// selects register 0x60 once and reads ten bytes from the data port: the
// chip steps its index after each data read, so no further index write may
// come between them.
#pragma once

#include <cstdint>

#include "chip/Burst.h"

namespace sensor {

constexpr std::uint16_t kIndexPort = 0x295;
constexpr std::uint16_t kDataPort = 0x296;
constexpr std::uint8_t kConfigRegister = 0x40;
constexpr std::uint8_t kStartMonitor = 0x01;
constexpr std::uint8_t kFirstValueRegister = 0x60;

class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t In8(std::uint16_t port) = 0;
};

// The monitor's start write: 0x40 to the index port, then 0x01 to the data port.
inline void StartMonitorTraffic(PortIo& io) {
  io.Out8(kIndexPort, kConfigRegister);
  io.Out8(kDataPort, kStartMonitor);
}

// One burst: 0x60 to the index port, then ten reads of the data port.
inline Burst BurstTraffic(PortIo& io) {
  io.Out8(kIndexPort, kFirstValueRegister);
  Burst b{};
  for (std::int16_t& byte : b) byte = io.In8(kDataPort);
  return b;
}

}  // namespace sensor
