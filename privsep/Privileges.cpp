#include "privsep/Privileges.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "privsep/Capabilities.h"

namespace sensor {

namespace {

bool HoldsSetId() {
  uid_t ru, eu, su;
  gid_t rg, eg, sg;
  if (getresuid(&ru, &eu, &su) != 0 || getresgid(&rg, &eg, &sg) != 0) return true;  // then find out by dropping
  return eu != ru || su != ru || eg != rg || sg != rg;
}

}  // namespace

std::string DropFailureText(char stage, int error) {
  return std::string("failed while ") + privilege::StageText(stage) + ": " +
         (error ? std::strerror(error) : "the kernel did not take the change");
}

// A process that holds nothing (no capability, no set-id identity: every
// normal start) has nothing to give up, and it does not set no_new_privs
// either: no_new_privs would strip the port helper's file capability, so a
// helper that died could not be started again.
PrivilegeDrop DropAllPrivileges() {
  caps::CapSets before;
  if (!before.Read()) return {false, DropFailureText(privilege::kStageCapabilities, errno), false};
  // The kernel keeps the ambient set within the permitted set, so a process
  // with an empty permitted set holds no capability at all.
  const bool had = !before.Empty();
  if (!had && !HoldsSetId()) return {true, {}, false};
  const caps::DropResult drop = caps::DropPrivileges();
  if (!drop.Ok()) return {false, DropFailureText(drop.stage, drop.error), had};
  return {true, {}, had};
}

}  // namespace sensor
