// What the port helper makes sure of before it asks for the ports, so that
// it never drives the chip's index/data pair while something else does.
//
// Provides: Guard, the answer of each look (the stage that refuses and its
// errno), and DriverOwnsChip, which looks in sysfs for the kernel's sis5595
// driver (its module, or a hwmon device whose name or device/name reads
// sis5595). The lock that keeps two helpers apart is helper/ChipLock.h.
// Plain system calls; run before seccomp strict mode, which forbids them.
#pragma once

#include "privsep/PrivilegeStage.h"

namespace ports {

struct Guard {
  char stage = privilege::kStageNone;  // the stage that refuses, or kStageNone
  int error = 0;  // 0 when the driver was found; else errno of a look that failed (or a pid, see ChipLock.h)
  bool Ok() const { return stage == privilege::kStageNone; }
};

// Refuses (kStageDriverModule) when <sysfsRoot>/module/sis5595 exists, or
// when sysfs cannot be looked at there (then it cannot rule the driver
// out); refuses (kStageDriverDevice) when a <sysfsRoot>/class/hwmon/hwmon*
// device has a name or device/name that reads "sis5595", or when a name
// cannot be read.
Guard DriverOwnsChip(const char* sysfsRoot);

}  // namespace ports
