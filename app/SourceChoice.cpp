/*
 * Decides where the readings come from and words the note or refusal that goes with it.
 * ChooseSource goes from the most explicit request to the least: simulation, a named directory, a
 * driver found by searching, and last the raw ports, which are chosen only if no driver is seen to
 * hold them. A directory that fails its check in Driver becomes a refusal rather than falling
 * through to the next source.
 */
#include "app/SourceChoice.h"

#include "sensor/driver/HwmonChip.h"

namespace sensor {

namespace {

constexpr const char* kLoadDriver =
    "Load the kernel's driver for the chip (as root: modprobe sis5595) and start Hevik again, "
    "or start it with --simulate to try it without the chip.";
constexpr const char* kFixDirectory =
    "Start Hevik with --hwmon alone to find the driver's directory, or with --simulate to try it without the chip.";

SourceChoice Refuse(std::string problem, std::string remedy) {
  SourceChoice c;
  c.kind = SourceChoice::Kind::Refused;
  c.problem = std::move(problem);
  c.remedy = std::move(remedy);
  return c;
}

// found says that a search gave dir: it selects the remedy and is kept in driverFound, by which
// OpenChip decides whether to pass a relocator. automatic changes only the note.
SourceChoice Driver(const std::string& dir, bool found, bool automatic) {
  if (std::string problem = AttributeDirProblem(dir); !problem.empty())
    return Refuse(problem, found ? kLoadDriver : kFixDirectory);
  SourceChoice c;
  c.kind = SourceChoice::Kind::Driver;
  c.driverDir = dir;
  c.driverFound = found;
  c.note = "Hevik: reading the chip through the sis5595 kernel driver (" + dir + ")" +
           (automatic ? ", which owns its I/O ports." : ".");
  return c;
}

}  // namespace

SourceChoice ChooseSource(const SourceRequest& request, const SystemRoots& roots) {
  if (request.simulate) {
    SourceChoice c;
    c.kind = SourceChoice::Kind::Simulated;
    return c;
  }
  // A named directory is used even if request.hwmon is false, and no search is made.
  if (!request.hwmonDir.empty()) return Driver(request.hwmonDir, false, false);

  const std::optional<std::string> found = FindSis5595Hwmon(roots.sysfs);
  if (request.hwmon) {
    if (found) return Driver(*found, true, false);
    return Refuse("no sis5595 hwmon device was found under " + roots.sysfs + "/class/hwmon", kLoadDriver);
  }
  if (found) return Driver(*found, true, true);

  // The driver holds the ports but shows no device: the index/data pair is
  // not ours to share with it.
  const IoportsView ports = ReadIoports(roots.ioports);
  if (Sis5595ModuleLoaded(roots.sysfs) || ports.listsSis5595)
    return Refuse("the sis5595 kernel driver is loaded, but no sis5595 hwmon device was found under " + roots.sysfs +
                      "/class/hwmon",
                  "If the driver was only just loaded, start Hevik again in a moment; otherwise unload it (as "
                  "root: modprobe -r sis5595) or give its directory with --hwmon=DIR.");
  // Tested after sis5595, whose own refusal gives a different remedy.
  if (!ports.claimedBy.empty())
    return Refuse("I/O ports 0x295-0x296 are claimed by the kernel driver \"" + ports.claimedBy + "\"",
                  "Unload that driver to read the chip through its ports, or start Hevik with --simulate to try "
                  "it without the chip.");
  SourceChoice c;
  c.kind = SourceChoice::Kind::Ports;
  // With addresses unknown, an empty claimedBy proves nothing; the ports are still chosen, and the
  // note carries the doubt.
  if (!ports.addressesKnown)
    c.note = std::string("Hevik: ") + (ports.readable ? roots.ioports + " hides its addresses from this user" : "cannot read " + roots.ioports) +
             ", so a claim of ports 0x295-0x296 by a driver other than sis5595 cannot be ruled out.";
  return c;
}

}  // namespace sensor
