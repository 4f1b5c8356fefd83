// What the port helper makes sure of before it asks for the ports, so that
// it never drives the chip's index/data pair while something else does.
//
// Provides: DriverOwnsChip, which looks in sysfs for the kernel's sis5595
// driver (its module, or a hwmon device whose name or device/name reads
// sis5595), and TakeChipLock, which binds an abstract unix socket name and
// keeps it for the rest of the process's life, so that two helpers never
// serve at once. Each answers with the stage that refuses and its errno.
// Plain system calls; run before seccomp strict mode, which forbids them.
#pragma once

#include "sensor/PrivilegeStage.h"

namespace ports {

struct Guard {
  char stage = privilege::kStageNone;  // the stage that refuses, or kStageNone
  int error = 0;                       // 0 when the driver was found; else errno of a look that failed
  bool Ok() const { return stage == privilege::kStageNone; }
};

// Refuses (kStageDriverModule) when <sysfsRoot>/module/sis5595 exists, or
// when sysfs cannot be looked at there (then it cannot rule the driver
// out); refuses (kStageDriverDevice) when a <sysfsRoot>/class/hwmon/hwmon*
// device has a name or device/name that reads "sis5595", or when a name
// cannot be read.
Guard DriverOwnsChip(const char* sysfsRoot);

// Binds the abstract unix socket name "\0<name>" and keeps the socket open
// until the process ends, when the kernel frees the name whatever the end.
// Refuses (kStageChipLock, EADDRINUSE) while another process holds it.
Guard TakeChipLock(const char* name);

}  // namespace ports
