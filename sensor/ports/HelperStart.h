// How a start of the port helper went, so that the caller can refuse with
// the right text (sensor/ports/PortAccess.h).
#pragma once

#include <string>

namespace sensor {

struct HelperStart {
  enum class Outcome {
    Ready,          // the helper holds the ports and is locked down
    Missing,        // no file at the helper's path
    ChipInUse,      // the helper found the sis5595 driver loaded or another
                    // helper on the chip, or could not rule them out (its
                    // lock file missing or not to be opened among them)
    NoPortRight,    // the helper was refused the ports (it lacks cap_sys_rawio,
                    // the kernel is locked down, or it is no x86 build: ENOSYS)
    NotLockedDown,  // the helper could not give up a privilege or enter seccomp
    Failed,         // it could not be started, or it ended or stayed silent
                    // instead of saying it was ready
  };
  Outcome outcome = Outcome::Failed;
  char stage = '-';     // the set-up stage that failed (privilege::Stage), when refused
  int error = 0;        // the errno of the failure, when there is one
  std::string problem;  // one line saying what went wrong; empty when ready

  bool Ready() const { return outcome == Outcome::Ready; }
};

}  // namespace sensor
