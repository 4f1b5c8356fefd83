#include "sensor/Privileges.h"

#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

#include "sensor/Capabilities.h"

namespace sensor {

namespace {

bool HoldsSetId() {
  uid_t ru, eu, su;
  gid_t rg, eg, sg;
  if (getresuid(&ru, &eu, &su) != 0 || getresgid(&rg, &eg, &sg) != 0) return true;  // then find out by dropping
  return eu != ru || su != ru || eg != rg || sg != rg;
}

PrivilegeDrop Failed(std::string what, bool hadCapabilities, int error) {
  if (error) what += std::string(": ") + std::strerror(error);
  return {false, std::move(what), hadCapabilities};
}

}  // namespace

// The order matters: the bounding set first, while CAP_SETPCAP may still be
// held; the group identity before the user identity, which could not give
// the group back afterwards; the capability sets last.
//
// Dropping the bounding set needs CAP_SETPCAP. Without it (a process started
// with a few file capabilities, or none) a drop fails with EPERM, and that is
// accepted only because of what is verified at the end: no_new_privs is set
// and the effective, permitted, inheritable and ambient sets all read back
// empty. The bounding set only limits what an execve may add, and with
// no_new_privs an execve adds nothing, so the capabilities left in it can
// never be gained.
//
// A process that holds nothing (no capability, no set-id identity: every
// normal start) has nothing to give up, and it does not set no_new_privs
// either: no_new_privs would strip the port helper's file capability, so a
// helper that died could not be started again.
PrivilegeDrop DropAllPrivileges() {
  caps::CapSets before;
  if (!before.Read()) return Failed("cannot read its capabilities (capget)", false, errno);
  // The kernel keeps the ambient set within the permitted set, so a process
  // with an empty permitted set holds no capability at all.
  const bool had = !before.Empty();
  if (!had && !HoldsSetId()) return {true, {}, false};

  const int last = caps::LastCapability();
  int failedCap = 0;
  if (const int e = caps::DropBoundingSet(last, failedCap); e != 0)  // EPERM without CAP_SETPCAP: see above
    return Failed("cannot drop capability " + std::to_string(failedCap) + " from the bounding set", had, e);

  // EINVAL: a kernel without ambient capabilities, where there are none.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    return Failed("cannot clear its ambient capabilities", had, errno);

  const uid_t uid = getuid();
  const gid_t gid = getgid();
  uid_t ru, eu, su;
  gid_t rg, eg, sg;
  if (getresgid(&rg, &eg, &sg) != 0) return Failed("cannot read its group ids", had, errno);
  if ((eg != gid || sg != gid) && setresgid(gid, gid, gid) != 0)
    return Failed("cannot give up its set-group-id identity", had, errno);
  if (getresuid(&ru, &eu, &su) != 0) return Failed("cannot read its user ids", had, errno);
  if ((eu != uid || su != uid) && setresuid(uid, uid, uid) != 0)
    return Failed("cannot give up its set-user-id identity", had, errno);

  if (!caps::EmptyCapabilitySets()) return Failed("cannot give up its capabilities (capset)", had, errno);

  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Failed("cannot set no_new_privs", had, errno);

  // Everything is read back.
  caps::CapSets after;
  if (!after.Read()) return Failed("cannot read its capabilities back (capget)", had, errno);
  if (!after.Empty()) return Failed("its capabilities were still there after giving them up", had, 0);
  if (const int cap = caps::AmbientCapabilitySet(last); cap >= 0)
    return Failed("ambient capability " + std::to_string(cap) + " was still set", had, 0);
  if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) return Failed("no_new_privs did not stay set", had, 0);
  if (getresuid(&ru, &eu, &su) != 0 || getresgid(&rg, &eg, &sg) != 0)
    return Failed("cannot read its ids back", had, errno);
  if (eu != uid || su != uid || eg != gid || sg != gid)
    return Failed("its set-user-id or set-group-id identity was still there", had, 0);
  return {true, {}, had};
}

}  // namespace sensor
