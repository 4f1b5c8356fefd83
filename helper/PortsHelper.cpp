// hevik-ports: the only program that ever holds the right to the chip's two
// I/O ports (an administrator gives it cap_sys_rawio with setcap), installed
// set-group-id to a group of its own, whose one use is to open the chip's
// lock file.
//
// Started by Hevik with one end of a socket pair as fd 0, it first makes sure
// that nothing else drives the chip's index/data pair: it refuses while the
// kernel's sis5595 driver is loaded. Then it asks ioperm for ports
// 0x295-0x296 and, with the ports in hand, opens the lock file through its
// group and takes the lock for its whole life (helper/ChipLock.h): a helper
// refused the ports never holds it. It gives up the group at once, then
// every other privilege, enters seccomp strict mode and serves the fixed
// requests of PortsProtocol.h: the monitor's start write and the ten-byte
// burst, nothing else. Port instructions are not system calls, so they keep
// working under seccomp; everything but read, write, exit and sigreturn is
// killed by the kernel from then on.
//
// The lock file's path is fixed when the helper is built (HEVIK_PORTS_LOCK).
//
// Build variants:
//   HEVIK_PORTS_FAKE     no ioperm and no port instructions: a fake chip that
//                        writes each access as a line on fd 2 ("out 0x295 0x60",
//                        "in 0x296 0x7d") and answers from a fixed burst whose
//                        bytes grow by one with each burst. Every other step,
//                        the guards, the lock and the lock-down included, is
//                        the same as the real one; it holds no right and no
//                        group, so its lock file is one that anybody may
//                        open: HEVIK_PORTS_FAKE_LOCK when set, else the build
//                        tree's (HEVIK_PORTS_FAKE_LOCK_DEFAULT).
//                        HEVIK_PORTS_FAKE_SYSFS, when set, replaces /sys for
//                        the driver check. The real helper holds the port
//                        right and takes nothing from its environment.
//   HEVIK_PORTS_TRYOPEN  (with HEVIK_PORTS_FAKE) the fake chip calls open() on
//                        its first access, to show that the kernel kills it.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "privsep/PortsProtocol.h"
#include "helper/ChipGuard.h"
#include "helper/ChipLock.h"
#include "helper/PortsServer.h"
#include "privsep/Capabilities.h"

#if !defined(HEVIK_PORTS_FAKE) && (defined(__x86_64__) || defined(__i386__))
#define HEVIK_PORTS_REAL 1
#include <sys/io.h>
#endif

namespace {

// Under seccomp strict mode only the exit system call is allowed, not
// exit_group, which glibc's _exit and exit use: those would be killed.
[[noreturn]] void Exit(int status) {
  syscall(SYS_exit, status);
  __builtin_unreachable();
}

using ports::WriteAll;

void SendHello(const ports::Hello& hello) {
  unsigned char bytes[ports::kHelloSize];
  ports::EncodeHello(hello, bytes);
  WriteAll(0, bytes, sizeof bytes);
}

[[noreturn]] void Refuse(char stage, int error, int status) {
  SendHello({ports::kRefused, stage, error});
  Exit(status);
}

#if defined(HEVIK_PORTS_REAL)
class RealPorts : public sensor::PortIo {
 public:
  void Out8(std::uint16_t port, std::uint8_t value) override { outb(value, port); }
  std::uint8_t In8(std::uint16_t port) override { return inb(port); }
};
using Device = RealPorts;
#elif defined(HEVIK_PORTS_FAKE)
class FakeChip : public sensor::PortIo {
 public:
  void Out8(std::uint16_t port, std::uint8_t value) override {
    TryForbiddenCall();
    Log("out", port, value);
    if (port == sensor::kIndexPort) {
      m_index = value;
      if (value == sensor::kFirstValueRegister) m_offset = m_bursts++;
    }
  }
  std::uint8_t In8(std::uint16_t port) override {
    TryForbiddenCall();
    std::uint8_t v = 0xFF;
    if (port == sensor::kDataPort && m_index >= sensor::kFirstValueRegister &&
        m_index < sensor::kFirstValueRegister + sensor::kBurstLength) {
      v = static_cast<std::uint8_t>(kBurst[m_index - sensor::kFirstValueRegister] + m_offset);
      ++m_index;
    }
    Log("in", port, v);
    return v;
  }

 private:
  static constexpr std::uint8_t kBurst[sensor::kBurstLength] = {0x7D, 0xCE, 0xBA, 0xBB, 0x11,
                                                                0x22, 0x33, 0x0A, 0x44, 0x55};

  static void TryForbiddenCall() {
#if defined(HEVIK_PORTS_TRYOPEN)
    const int fd = open("/etc/hostname", O_RDONLY);
    if (fd >= 0) close(fd);
#endif
  }
  // One write per line, formatted by hand: stdio may make system calls that
  // seccomp strict mode does not allow.
  static void Log(const char* what, std::uint16_t port, std::uint8_t value) {
    static const char kHex[] = "0123456789abcdef";
    char line[32];
    size_t n = 0;
    for (const char* c = what; *c; ++c) line[n++] = *c;
    line[n++] = ' ';
    line[n++] = '0';
    line[n++] = 'x';
    for (int shift = 8; shift >= 0; shift -= 4) line[n++] = kHex[(port >> shift) & 0xF];
    line[n++] = ' ';
    line[n++] = '0';
    line[n++] = 'x';
    line[n++] = kHex[value >> 4];
    line[n++] = kHex[value & 0xF];
    line[n++] = '\n';
    WriteAll(2, line, n);
  }

  std::uint8_t m_index = 0;
  std::uint8_t m_offset = 0;
  std::uint8_t m_bursts = 0;
};
using Device = FakeChip;
#endif

// Gives up every privilege (caps::DropPrivileges, the program's own
// sequence) and makes itself non-dumpable; a failure ends the helper with a
// refused hello and kExitLockDown. Below no execve can gain anything: the
// sequence sets no_new_privs and seccomp strict mode forbids execve outright.
void LockDown() {
  if (const caps::DropResult drop = caps::DropPrivileges(); !drop.Ok())
    Refuse(drop.stage, drop.error, ports::kExitLockDown);
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) Refuse(privilege::kStageDumpable, errno, ports::kExitLockDown);
  if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) Refuse(privilege::kStageDumpable, 0, ports::kExitLockDown);
}

#if defined(HEVIK_PORTS_FAKE)
const char* FromEnvironment(const char* name, const char* otherwise) {
  const char* value = getenv(name);
  return value && *value ? value : otherwise;
}
const char* SysfsRoot() { return FromEnvironment("HEVIK_PORTS_FAKE_SYSFS", "/sys"); }
const char* LockPath() { return FromEnvironment("HEVIK_PORTS_FAKE_LOCK", HEVIK_PORTS_FAKE_LOCK_DEFAULT); }
#else
#if !defined(HEVIK_PORTS_LOCK)
#error "HEVIK_PORTS_LOCK must name the chip's lock file"
#endif
const char* SysfsRoot() { return "/sys"; }
const char* LockPath() { return HEVIK_PORTS_LOCK; }
#endif

// Refuses while the sis5595 driver owns the chip.
void RefuseBesideTheDriver() {
  if (const ports::Guard driver = ports::DriverOwnsChip(SysfsRoot()); !driver.Ok())
    Refuse(driver.stage, driver.error, ports::kExitChipInUse);
}

// Takes the lock that keeps every other helper off the chip until this one
// ends, or refuses while another helper holds it; then gives up the group
// that opened the lock file. The descriptor is never closed: the lock lives
// with it.
void TakeTheChip() {
  int fd = -1;
  if (const ports::Guard lock = ports::TakeChipLock(LockPath(), fd); !lock.Ok())
    Refuse(lock.stage, lock.error, ports::kExitChipInUse);
  if (const caps::DropResult group = caps::DropGroupIdentity(); !group.Ok())
    Refuse(group.stage, group.error, ports::kExitLockDown);
}

}  // namespace

int main() {
  // A program that closes its end while a reply is written ends the helper
  // through a failed write, not through SIGPIPE.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);

  RefuseBesideTheDriver();
#if defined(HEVIK_PORTS_REAL)
  if (ioperm(sensor::kIndexPort, 2, 1) != 0) Refuse(privilege::kStagePorts, errno, ports::kExitNoPorts);
#elif !defined(HEVIK_PORTS_FAKE)
  Refuse(privilege::kStagePorts, ENOSYS, ports::kExitNoPorts);
#endif
  // Only after ioperm: a helper refused the ports never holds the lock, so
  // it never makes a helper that has them refuse.
  TakeTheChip();

  LockDown();
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT, 0, 0, 0) != 0)
    Refuse(privilege::kStageSeccomp, errno, ports::kExitLockDown);

  SendHello({ports::kReady, privilege::kStageNone, 0});
#if defined(HEVIK_PORTS_REAL) || defined(HEVIK_PORTS_FAKE)
  Device device;
  Exit(ports::ServePorts(0, device));
#endif
}
