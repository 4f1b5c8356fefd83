// The lock that keeps two port helpers off the chip's index/data pair at
// once, in a form that nothing but a port helper can hold against another.
//
// Provides: TakeChipLock. Each helper binds an abstract unix socket name of
// its own, "<prefix>.<pid>.<nonce>", and keeps it until it ends (the kernel
// frees it however it ends). It then looks at every name with that prefix
// in /proc/net/unix and at the process that each one names: only a running
// port helper counts. Any account can bind such names, but a name held by
// something that is no port helper (another user's script, a name that
// claims this helper's own pid) blocks nothing. A fixed name, by contrast,
// could be bound by any account first, and its holder could not be told
// apart from a helper.
//
// A process counts as a port helper when its command name begins with
// "hevik-ports" and it is either serving (seccomp strict mode, no_new_privs,
// no capability) or still setting up with its right in hand: CAP_SYS_RAWIO
// effective in the first user namespace (required unless setUpNeedsRawio is
// false, as in the test build, which holds no right); one caught between
// giving up its right and seccomp is looked at again until it is serving
// (at most 100 ms). A process that is alive but whose status /proc hides
// (hidepid) cannot be ruled out and counts too. Two helpers that start
// together see each other and both refuse, which is safe; a helper that has
// found none is seen by every later one.
//
// Plain system calls; run before seccomp strict mode, which forbids them.
#pragma once

#include "helper/ChipGuard.h"

namespace ports {

// Refuses with (kStageChipHeld, pid) while a port helper with that pid holds
// a name of the prefix, and with (kStageChipLock, errno) when its own name
// cannot be bound or /proc/net/unix cannot be read.
Guard TakeChipLock(const char* prefix, bool setUpNeedsRawio);

}  // namespace ports
