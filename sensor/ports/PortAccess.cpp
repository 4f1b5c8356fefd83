#include "sensor/ports/PortAccess.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>

#include "platform/SmallFile.h"

#include "privsep/PrivilegeStage.h"

namespace sensor {

namespace {

constexpr const char* kOtherSources =
    "read the chip through its kernel driver instead (as root: modprobe sis5595), or start Hevik with --simulate to "
    "try it without the chip.";

// The kernel's lockdown mode ("integrity" or "confidentiality"), or empty
// when it is not locked down or the state cannot be read. The active mode
// is the one in brackets: "none [integrity] confidentiality".
std::string LockdownMode(const std::string& sysfsRoot) {
  const std::optional<std::string> text = platform::ReadSmallFile(sysfsRoot + "/kernel/security/lockdown").text;
  if (!text) return {};
  const std::string line = text->substr(0, text->find('\n'));
  const size_t open = line.find('['), close = line.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  const std::string mode = line.substr(open + 1, close - open - 1);
  return mode == "none" ? std::string() : mode;
}

#if !defined(HEVIK_PORTS_LOCK) || !defined(HEVIK_PORTS_GROUP)
#error "HEVIK_PORTS_LOCK and HEVIK_PORTS_GROUP must name the port helper's lock file and group"
#endif

// The folder of the lock file.
std::string LockFolder() {
  const std::string lock = HEVIK_PORTS_LOCK;
  const size_t slash = lock.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : lock.substr(0, slash);
}

// The commands that set the port helper up, as root: its group, the lock
// file that only that group opens, the helper set-group-id to it, and its
// port right last (a change of owner clears a file's capabilities).
std::string SetUpCommands(const std::string& helperPath) {
  const std::string group = HEVIK_PORTS_GROUP, lock = HEVIK_PORTS_LOCK;
  return "    addgroup --system " + group + "\n    mkdir -p -m 0755 " + LockFolder() + " && touch " + lock +
         "\n    chown root:" + group + " " + lock + " && chmod 0640 " + lock + "\n    chown root:" + group + " " +
         helperPath + " && chmod 2755 " + helperPath + "\n    setcap cap_sys_rawio+ep " + helperPath + "\n";
}

// "a port helper of user alice (pid 4242)": whose the helper with that pid
// is, from its /proc status, while it still runs. Pid 0: the lock's holder
// could not be told.
std::string PortHelperOf(int pid) {
  if (pid <= 0) return "another port helper";
  const std::string which = "pid " + std::to_string(pid);
  const std::optional<std::string> status = platform::ReadSmallFile("/proc/" + std::to_string(pid) + "/status").text;
  const size_t at = status ? status->find("\nUid:\t") : std::string::npos;
  if (at == std::string::npos) return "another port helper (" + which + ")";
  const uid_t uid = static_cast<uid_t>(std::strtoul(status->c_str() + at + 6, nullptr, 10));
  passwd entry{};
  passwd* found = nullptr;
  char names[1024];
  const bool named = getpwuid_r(uid, &entry, names, sizeof names, &found) == 0 && found;
  return "a port helper of user " + (named ? std::string(entry.pw_name) : std::to_string(uid)) + " (" + which + ")";
}

// The helper found the driver or another helper on the chip, or could not
// rule them out; its own words say which.
Refusal ChipInUse(const HelperStart& start, const std::string& helperPath) {
  const bool driver = start.stage == privilege::kStageDriverModule || start.stage == privilege::kStageDriverDevice;
  if (driver && start.error == 0)
    return {"the kernel's sis5595 driver is loaded and owns the chip, so the port helper " + helperPath +
                " does not drive its ports",
            "Read the chip through the driver: Hevik picks it by default once its hwmon device is there (or start "
            "Hevik with --hwmon). To read the ports instead, unload it first (as root: modprobe -r sis5595)."};
  if (start.stage == privilege::kStageChipHeld)
    return {PortHelperOf(start.error) + " is reading the chip (the port helper " + helperPath +
                " found it holding the chip's lock)",
            "Two programs that drive the chip's ports at once make each other read the wrong registers. Close the "
            "Hevik of that port helper (perhaps another user's, or on another display) and start Hevik again, or " +
                std::string(kOtherSources)};
  if (start.stage == privilege::kStageChipLock)
    return {start.problem,
            "The port helper reads the chip only while it holds its lock on the file " + std::string(HEVIK_PORTS_LOCK) +
                ", which only its group " + HEVIK_PORTS_GROUP + " can open (root:" + HEVIK_PORTS_GROUP +
                ", mode 0640, the helper set-group-id to that group). Set it up once (as root):\n" +
                SetUpCommands(helperPath) + "or " + kOtherSources};
  return {start.problem,
          "The port helper reads the chip only when it can tell from sysfs (/sys) that no kernel driver owns it. "
          "Check that sysfs is mounted and readable, or " + std::string(kOtherSources)};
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
      if (start.error == ENOSYS)
        return {"this kernel gives no program access to I/O ports (as in many virtual machines, and on processors "
                "other than x86)",
                "Read the chip through its kernel driver instead (--hwmon, after modprobe sis5595 as root), or start "
                "Hevik with --simulate to try it without the chip."};
      if (const std::string mode = LockdownMode(sysfsRoot); !mode.empty())
        return {"the kernel is locked down (" + mode + " mode) and allows no program access to I/O ports",
                "Lockdown usually comes with Secure Boot. Read the chip through its kernel driver instead (as root: "
                "modprobe sis5595), or start Hevik with --simulate to try it without the chip."};
      return {"the port helper " + helperPath + " was refused I/O ports 0x295-0x296 (it lacks the CAP_SYS_RAWIO "
              "capability)",
              "Give the port helper, and only it, that right and its lock once (as root):\n" +
                  SetUpCommands(helperPath) + "or " + kOtherSources};
    case O::ChipInUse: return ChipInUse(start, helperPath);
    case O::NotLockedDown:
      return {start.problem, "Hevik does not read the chip through a helper it cannot lock down.", kExitPrivilegeKept};
    case O::Failed: break;
  }
  return {start.problem, "Start Hevik again; if this persists, " + std::string(kOtherSources)};
}

std::string RefusalMessage(const std::string& problem, const std::string& remedy) {
  return "SiS5595 のハードウェアモニタを読み取れません。\n"
         "Hevik cannot read the SiS5595 chip: " + problem + ".\n\n" + remedy;
}

}  // namespace sensor
