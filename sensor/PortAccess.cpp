/*
 * Turns a failed start of the port helper into words for the user. PortRefusal picks a problem and
 * a remedy by the start's outcome, and looks at the kernel's lockdown state only when the ports
 * were refused; RefusalMessage joins such a pair into one text. Nothing is kept between calls.
 */
#include "sensor/PortAccess.h"

#include <cerrno>

#include "sensor/SmallFile.h"

namespace sensor {

namespace {

constexpr const char* kOtherSources =
    "read the chip through its kernel driver instead (as root: modprobe sis5595), or start Hevik with --simulate to "
    "try it without the chip.";

// The kernel's lockdown mode ("integrity" or "confidentiality"), or empty
// when it is not locked down or the state cannot be read. The active mode
// is the one in brackets: "none [integrity] confidentiality".
std::string LockdownMode(const std::string& sysfsRoot) {
  const std::optional<std::string> text = ReadSmallFile(sysfsRoot + "/kernel/security/lockdown");
  if (!text) return {};
  const std::string line = text->substr(0, text->find('\n'));
  const size_t open = line.find('['), close = line.find(']');
  // Rejecting close < open keeps the length below from wrapping around. In "none [integrity]
  // confidentiality" open is 5 and close 15, which gives 9 characters from 6.
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  const std::string mode = line.substr(open + 1, close - open - 1);
  return mode == "none" ? std::string() : mode;
}

}  // namespace

Refusal PortRefusal(const HelperStart& start, const std::string& helperPath, const std::string& sysfsRoot) {
  using O = HelperStart::Outcome;
  switch (start.outcome) {
    case O::Ready: return {};
    case O::Missing:
      return {start.problem,
              "Install Hevik's port helper (make install, or the hevik package), or " + std::string(kOtherSources)};
    case O::NoPortRight:
      // Tested before lockdown, because where port access does not exist no capability can grant
      // it.
      if (start.error == ENOSYS)
        return {"this kernel gives no program access to I/O ports (as in many virtual machines, and on processors "
                "other than x86)",
                "Read the chip through its kernel driver instead (--hwmon, after modprobe sis5595 as root), or start "
                "Hevik with --simulate to try it without the chip."};
      // Lockdown refuses the ports even to a holder of CAP_SYS_RAWIO, so it must be ruled out
      // before setcap is advised.
      if (const std::string mode = LockdownMode(sysfsRoot); !mode.empty())
        return {"the kernel is locked down (" + mode + " mode) and allows no program access to I/O ports",
                "Lockdown usually comes with Secure Boot. Read the chip through its kernel driver instead (as root: "
                "modprobe sis5595), or start Hevik with --simulate to try it without the chip."};
      return {"the port helper " + helperPath + " was refused I/O ports 0x295-0x296 (it lacks the CAP_SYS_RAWIO "
              "capability)",
              "Give the port helper, and only it, that right once (as root):\n    setcap cap_sys_rawio+ep " +
                  helperPath + "\nor " + kOtherSources};
    case O::NotLockedDown:
      // The one refusal here that sets its own exit code.
      return {start.problem, "Hevik does not read the chip through a helper it cannot lock down.", kExitPrivilegeKept};
    // Shares the return below the switch, which also covers a value outside the enumerators.
    case O::Failed: break;
  }
  return {start.problem, "Start Hevik again; if this persists, " + std::string(kOtherSources)};
}

// The problem comes without a full stop, which is added here; the remedy brings its own.
std::string RefusalMessage(const std::string& problem, const std::string& remedy) {
  return "SiS5595 のハードウェアモニタを読み取れません。\n"
         "Hevik cannot read the SiS5595 chip: " + problem + ".\n\n" + remedy;
}

}  // namespace sensor
