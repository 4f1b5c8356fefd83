// Rights to the chip's two I/O ports, and giving up every other privilege.
//
// Provides: ClaimedBy, which reads /proc/ioports for a kernel driver that owns
// ports 0x295-0x296; RequestPortAccess, which asks ioperm for exactly those two
// ports; DropPrivileges, which gives up a set-user-id identity and every
// capability (the port permission survives); and DirectPortIo, the real port
// instructions (x86 only).
#pragma once

#include <string>

#include "sensor/PortIo.h"

namespace sensor {

// The name of the driver that claims any of ports 0x295-0x296 in a text in the
// format of /proc/ioports, or empty.
std::string ClaimedBy(const std::string& ioports);

struct PortAccess {
  bool granted = false;
  std::string problem;  // what failed, when not granted
};
PortAccess RequestPortAccess();

// Returns false when a privilege could not be given up.
bool DropPrivileges();

// What to tell the user when the ports are refused.
std::string RefusalMessage(const std::string& problem, const std::string& exePath);

#if defined(__x86_64__) || defined(__i386__)
class DirectPortIo : public PortIo {
 public:
  void Out8(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t In8(std::uint16_t port) override;
};
#endif

}  // namespace sensor
