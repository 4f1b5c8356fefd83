// Finding the kernel's sis5595 driver and the ports it holds.
//
// Provides: FindSis5595Hwmon, the attribute directory of the driver's hwmon
// device, found as libsensors finds chips (for each /sys/class/hwmon/hwmon*,
// the first of name and device/name that exists; the directory holding the
// one that reads "sis5595"); Sis5595ModuleLoaded (/sys/module/sis5595);
// ReadIoports and the claims it shows. Every path starts at a root that
// tests replace.
#pragma once

#include <optional>
#include <string>

namespace sensor {

struct SystemRoots {
  std::string sysfs = "/sys";
  std::string ioports = "/proc/ioports";
};

// The directory that holds the driver's in0_input ... files, if any.
std::optional<std::string> FindSis5595Hwmon(const std::string& sysfsRoot);
bool Sis5595ModuleLoaded(const std::string& sysfsRoot);

// What /proc/ioports tells about ports 0x295-0x296. Without CAP_SYS_ADMIN
// the kernel shows every range as 0000-0000: names still count, addresses
// do not, so a claim by another driver cannot be ruled out.
struct IoportsView {
  bool readable = false;          // the listing could be read at all
  bool addressesKnown = false;    // some range is not 0000-0000
  bool listsSis5595 = false;      // an entry named sis5595, whatever its range
  std::string claimedBy;          // a device whose range covers 0x295-0x296
};
IoportsView ParseIoports(const std::string& text);
IoportsView ReadIoports(const std::string& path);

}  // namespace sensor
