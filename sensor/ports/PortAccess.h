// What a start that cannot reach the chip tells the user.
//
// Provides: PortRefusal, the problem and the remedy when the port helper
// could not take the ports (it is missing, lacks its right, the kernel has
// no port access or is locked down, the sis5595 driver or another helper has
// the chip, or the helper could not lock itself down), and RefusalMessage, the text shown in the box and on stderr.
#pragma once

#include <string>

#include "res/ExitStatus.h"
#include "sensor/ports/HelperStart.h"

namespace sensor {

struct Refusal {
  std::string problem;
  std::string remedy;
  int exitStatus = kExitChipUnreadable;  // an ExitStatus
};

// sysfsRoot is where the kernel's lockdown state is read from.
Refusal PortRefusal(const HelperStart& start, const std::string& helperPath, const std::string& sysfsRoot);

std::string RefusalMessage(const std::string& problem, const std::string& remedy);

}  // namespace sensor
