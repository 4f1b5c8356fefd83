// Which of the chip's sources a start reads, or why it is refused.
//
// Provides: ChooseSource. The simulated chip and the driver's attribute
// directory are taken when asked for. Otherwise the kernel's sis5595 driver
// is read when it is present, since it then owns the chip's index/data pair;
// a port claim by any other driver refuses; else the ports are used. The
// driver is found through sysfs, which every user can read, because
// /proc/ioports shows its ranges only to CAP_SYS_ADMIN.
#pragma once

#include <string>

#include "sensor/driver/HwmonDiscovery.h"

namespace sensor {

struct SourceRequest {
  bool simulate = false;
  bool hwmon = false;        // --hwmon: the driver, found in sysfs
  std::string hwmonDir;      // --hwmon=DIR: the driver's attribute directory
};

struct SourceChoice {
  enum class Kind { Simulated, Driver, Ports, Refused } kind = Kind::Refused;
  std::string driverDir;  // Driver: the attribute directory
  bool driverFound = false;  // Driver: found in sysfs (so it can be found again)
  std::string note;       // a line for stderr about the choice, or empty
  std::string problem;    // Refused: what is wrong
  std::string remedy;     // Refused: what to do about it
};

SourceChoice ChooseSource(const SourceRequest& request, const SystemRoots& roots);

}  // namespace sensor
