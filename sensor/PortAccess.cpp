#include "sensor/PortAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace sensor {

std::string ClaimedBy(const std::string& ioports) {
  struct Entry {
    size_t indent;
    unsigned long first, last;
    std::string name;
  };
  std::vector<Entry> entries;
  std::istringstream in(ioports);
  std::string line;
  while (std::getline(in, line)) {
    unsigned long first = 0, last = 0;
    char name[256] = {};
    if (std::sscanf(line.c_str(), " %lx-%lx : %255[^\n]", &first, &last, name) != 3) continue;
    entries.push_back({line.find_first_not_of(' '), first, last, name});
  }
  // A bus or bridge lists the ranges of its devices beneath it, indented; only
  // an entry with nothing beneath it is a device that has claimed its ports.
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const bool container = i + 1 < entries.size() && entries[i + 1].indent > e.indent;
    if (!container && e.first <= kDataPort && e.last >= kIndexPort && e.name.rfind("PCI Bus", 0) != 0) return e.name;
  }
  return {};
}

PortAccess RequestPortAccess() {
#if defined(__x86_64__) || defined(__i386__)
  std::ifstream f("/proc/ioports");
  std::stringstream text;
  text << f.rdbuf();
  const std::string driver = ClaimedBy(text.str());
  if (!driver.empty())
    return {false, "I/O ports 0x295-0x296 are claimed by the kernel driver \"" + driver +
                       "\" (unload it, for example with 'modprobe -r sis5595', or read the values through hwmon)"};
  if (ioperm(kIndexPort, 2, 1) != 0) {
    const int e = errno;
    std::string why = std::strerror(e);
    if (e == EPERM) why += " (the CAP_SYS_RAWIO capability is missing, or the kernel is locked down)";
    return {false, "access to I/O ports 0x295-0x296 was refused: " + why};
  }
  return {true, {}};
#else
  return {false, "this build has no direct I/O port access (it needs an x86 processor)"};
#endif
}

bool DropPrivileges() {
  bool ok = true;
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (getegid() != gid) ok &= setresgid(gid, gid, gid) == 0;
  if (geteuid() != uid) ok &= setresuid(uid, uid, uid) == 0;
  // Nothing can come back through the bounding or ambient sets either.
  for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  cap_t none = cap_init();
  if (!none) return false;
  ok &= cap_set_proc(none) == 0;
  cap_free(none);
  return ok;
}

std::string RefusalMessage(const std::string& problem, const std::string& exePath) {
  return "SiS5595 のポートを使えないため、チップを読み取れません。\n"
         "Hevik cannot read the SiS5595 chip: " + problem +
         ".\n\nTo read the real chip, give the program the port right once (as root):\n"
         "    setcap cap_sys_rawio+ep " +
         exePath +
         "\nor start it with that capability. To try the program without the chip, start it with --simulate.";
}

#if defined(__x86_64__) || defined(__i386__)
void DirectPortIo::Out8(std::uint16_t port, std::uint8_t value) { outb(value, port); }
std::uint8_t DirectPortIo::In8(std::uint16_t port) { return inb(port); }
#endif

}  // namespace sensor
