// Rights to the chip's two I/O ports, and giving up every other privilege.
//
// Provides: RequestPortAccess, which asks ioperm for exactly ports
// 0x295-0x296; DropPrivileges, which gives up a set-user-id identity and every
// capability (the port permission survives); RefusalMessage, what a refused
// start tells the user; and DirectPortIo, the real port instructions (x86
// only).
#pragma once

#include <string>

#include "sensor/PortIo.h"

namespace sensor {

struct PortAccess {
  bool granted = false;
  std::string problem;  // what failed, when not granted
  std::string remedy;   // what to do about it
};
PortAccess RequestPortAccess(const std::string& exePath);

// Returns false when a privilege could not be given up.
bool DropPrivileges();

// What to tell the user when the chip cannot be read.
std::string RefusalMessage(const std::string& problem, const std::string& remedy);

#if defined(__x86_64__) || defined(__i386__)
class DirectPortIo : public PortIo {
 public:
  void Out8(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t In8(std::uint16_t port) override;
};
#endif

}  // namespace sensor
