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
// [X] DropGroupIdentity: a set-group-id identity given up, and read back
// [X] DropPrivileges: the whole sequence, each step checked and read back,
//     returning the stage where it stopped and its errno
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "privsep/PrivilegeStage.h"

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

// Drops capabilities 0..last from the bounding set. Returns 0, or the errno
// of the drop that failed. A drop refused with EPERM while CAP_SETPCAP is not
// effective is passed over: see DropPrivileges for why that is safe.
inline int DropBoundingSet(int last) {
  for (int cap = 0; cap <= last; ++cap) {
    const int held = prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
    if (held < 0) break;  // beyond what the kernel knows (only with the compile-time fallback)
    if (held == 0) continue;
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0) continue;
    const int e = errno;
    CapSets now;
    if (e == EPERM && now.Read() && !now.Effective(CAP_SETPCAP)) continue;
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

struct DropResult {
  char stage = privilege::kStageNone;  // where the drop stopped; kStageNone when it went through
  int error = 0;                       // the errno there; 0 when a read-back found a privilege still held
  bool Ok() const { return stage == privilege::kStageNone; }
};

// Gives up a set-group-id identity for good: the effective and saved group
// ids become the real one, and are read back. The supplementary groups are
// left as they are (a set-group-id start adds none).
inline DropResult DropGroupIdentity() {
  using namespace privilege;
  const gid_t gid = getgid();
  gid_t rg, eg, sg;
  if (getresgid(&rg, &eg, &sg) != 0) return {kStageIdentity, errno};
  if ((eg != gid || sg != gid) && setresgid(gid, gid, gid) != 0) return {kStageIdentity, errno};
  if (getresgid(&rg, &eg, &sg) != 0) return {kStageIdentity, errno};
  if (eg != gid || sg != gid) return {kStageIdentity, 0};
  return {};
}

// Gives up every privilege: the bounding set, the ambient set, a set-user-id
// or set-group-id identity, the effective, permitted and inheritable sets;
// sets no_new_privs; then reads everything back.
//
// The order matters: the bounding set first, while CAP_SETPCAP may still be
// held; the group identity before the user identity, which could not give
// the group back afterwards; the capability sets after the identity, since
// a change of user id can itself change them.
//
// Dropping the bounding set needs CAP_SETPCAP. Without it (a process started
// with a few file capabilities, such as the port helper's cap_sys_rawio) a
// drop fails with EPERM, and that is accepted only because of what is
// verified at the end: no_new_privs is set and the effective, permitted,
// inheritable and ambient sets all read back empty. The bounding set only
// limits what an execve may add, and with no_new_privs an execve adds
// nothing, so the capabilities left in it can never be gained.
//
// EINVAL from clearing the ambient set means a kernel without ambient
// capabilities, where there is nothing to clear.
inline DropResult DropPrivileges() {
  using namespace privilege;
  const int last = LastCapability();
  if (const int e = DropBoundingSet(last); e != 0) return {kStageBounding, e};
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return {kStageAmbient, errno};

  const uid_t uid = getuid();
  const gid_t gid = getgid();
  uid_t ru, eu, su;
  gid_t rg, eg, sg;
  if (getresuid(&ru, &eu, &su) != 0) return {kStageIdentity, errno};
  if (const DropResult group = DropGroupIdentity(); !group.Ok()) return group;
  if ((eu != uid || su != uid) && setresuid(uid, uid, uid) != 0) return {kStageIdentity, errno};

  if (!EmptyCapabilitySets()) return {kStageCapabilities, errno};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return {kStageNoNewPrivs, errno};

  // Everything is read back.
  CapSets after;
  if (!after.Read()) return {kStageCapabilities, errno};
  if (!after.Empty()) return {kStageCapabilities, 0};
  if (AmbientCapabilitySet(last) >= 0) return {kStageAmbient, 0};
  if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) return {kStageNoNewPrivs, 0};
  if (getresuid(&ru, &eu, &su) != 0 || getresgid(&rg, &eg, &sg) != 0) return {kStageIdentity, errno};
  if (eu != uid || su != uid || eg != gid || sg != gid) return {kStageIdentity, 0};
  return {};
}

}  // namespace caps
