// Giving up every privilege the program was started with.
//
// Provides: DropAllPrivileges, which the program calls once at start, before
// any window: it gives back a set-user-id or set-group-id identity, drops
// every capability (bounding, ambient, effective, permitted, inheritable) and
// sets no_new_privs, checking each step. A process that holds none of these
// is left as it is. The program never needs a privilege itself; the port
// right belongs to the port helper, hevik-ports.
#pragma once

#include <string>

namespace sensor {

struct PrivilegeDrop {
  bool ok = false;
  std::string failed;            // the step that failed, one line, when not ok
  bool hadCapabilities = false;  // the process held a capability before the drop
};

PrivilegeDrop DropAllPrivileges();

}  // namespace sensor
