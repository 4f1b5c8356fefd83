#include "sensor/PortAccess.h"

#include <cerrno>
#include <cstring>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace sensor {

PortAccess RequestPortAccess(const std::string& exePath) {
  const std::string grant = "To read the real chip through its ports, give the program the port right once (as root):\n"
                            "    setcap cap_sys_rawio+ep " + exePath +
                            "\nor start it with --simulate to try it without the chip.";
#if defined(__x86_64__) || defined(__i386__)
  if (ioperm(kIndexPort, 2, 1) != 0) {
    const int e = errno;
    std::string why = std::strerror(e);
    if (e == EPERM) why += " (the CAP_SYS_RAWIO capability is missing, or the kernel is locked down)";
    return {false, "access to I/O ports 0x295-0x296 was refused: " + why, grant};
  }
  return {true, {}, {}};
#else
  return {false, "this build has no direct I/O port access (it needs an x86 processor)",
          "Read the chip through the sis5595 kernel driver (--hwmon), or start Hevik with --simulate."};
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

std::string RefusalMessage(const std::string& problem, const std::string& remedy) {
  return "SiS5595 のハードウェアモニタを読み取れません。\n"
         "Hevik cannot read the SiS5595 chip: " + problem + ".\n\n" + remedy;
}

#if defined(__x86_64__) || defined(__i386__)
void DirectPortIo::Out8(std::uint16_t port, std::uint8_t value) { outb(value, port); }
std::uint8_t DirectPortIo::In8(std::uint16_t port) { return inb(port); }
#endif

}  // namespace sensor
