// The capability steps that the program and its port helper both take when
// they give up their privileges. Header-only, with no allocation and no
// exceptions, so that the port helper (no Qt, no exceptions) uses the very
// same code as the program.
//
// Provides:
// [X] LastCapability: the running kernel's last capability number
// [X] CapSets: the effective, permitted and inheritable sets, read with capget
// [X] DropBoundingSet: every capability out of the bounding set
// [X] EmptyCapabilitySets: capset with nothing in any set
// [X] AmbientCapabilitySet: the first ambient capability still set, if any
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace caps {

// The highest capability number the running kernel knows; the headers this
// was compiled with may be older or newer than the kernel.
inline int LastCapability() {
  const int fd = open("/proc/sys/kernel/cap_last_cap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CAP_LAST_CAP;
  char text[16] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  int last = 0;
  bool digits = false;
  for (ssize_t k = 0; k < n && text[k] >= '0' && text[k] <= '9'; ++k) {
    last = last * 10 + (text[k] - '0');
    digits = true;
  }
  return digits && last < 1024 ? last : CAP_LAST_CAP;
}

struct CapSets {
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};

  bool Read() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
  }
  bool Empty() const {
    for (const auto& d : data)
      if (d.effective || d.permitted || d.inheritable) return false;
    return true;
  }
  bool Effective(int cap) const { return (data[cap / 32].effective & (1u << (cap % 32))) != 0; }
};

// Drops capabilities 0..last from the bounding set. Dropping needs
// CAP_SETPCAP: a drop refused with EPERM while CAP_SETPCAP is not effective
// is passed over, and the caller must make that harmless (no_new_privs and
// empty sets, read back: the bounding set only limits what an execve may
// add). Returns 0, or the errno of the drop that failed, with its capability.
inline int DropBoundingSet(int last, int& failedCap) {
  for (int cap = 0; cap <= last; ++cap) {
    const int held = prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
    if (held < 0) break;  // beyond what the kernel knows (only with the compile-time fallback)
    if (held == 0) continue;
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0) continue;
    const int e = errno;
    CapSets now;
    if (e == EPERM && now.Read() && !now.Effective(CAP_SETPCAP)) continue;
    failedCap = cap;
    return e;
  }
  return 0;
}

// Empties the effective, permitted and inheritable sets.
inline bool EmptyCapabilitySets() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  CapSets none;
  return syscall(SYS_capset, &header, none.data) == 0;
}

// The first of 0..last still in the ambient set, or -1.
inline int AmbientCapabilitySet(int last) {
  for (int cap = 0; cap <= last; ++cap) {
    const int set = prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0);
    if (set < 0) break;  // no ambient capabilities on this kernel, or beyond its last one
    if (set != 0) return cap;
  }
  return -1;
}

}  // namespace caps
