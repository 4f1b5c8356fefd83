// Giving up every privilege the program was started with.
//
// Provides: DropAllPrivileges, which the program calls once at start, before
// any window: the sequence of caps::DropPrivileges (privsep/Capabilities.h),
// the very one the port helper runs. A process that holds no capability and
// no set-id identity is left as it is. The program never needs a privilege
// itself; the port right belongs to the port helper, hevik-ports.
// DropFailureText words a stage that failed, with its errno, for the program
// and for the helper's refused hello alike.
#pragma once

#include <string>

namespace sensor {

struct PrivilegeDrop {
  bool ok = false;
  std::string failed;            // the stage that failed, one line, when not ok
  bool hadCapabilities = false;  // the process held a capability before the drop
};

PrivilegeDrop DropAllPrivileges();

// "failed while dropping its capability bounding set: Operation not permitted"
std::string DropFailureText(char stage, int error);

}  // namespace sensor
