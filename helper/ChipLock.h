// The lock that keeps two port helpers off the chip's index/data pair at
// once, in a form that nothing but a port helper can take.
//
// Provides: TakeChipLock. The lock is an exclusive flock on one file,
// installed root:<the helper's group>, mode 0640, in a root-owned folder:
// only a process of that group can open it, and the helper is the one
// program installed set-group-id to it. A process without the group can
// neither take the lock nor hold anything that a helper would mistake for
// it. The kernel lets go of the lock however its holder ends.
//
// Who holds it, when it is taken, is read from /proc/locks: the pid of the
// FLOCK on the file's device and inode (0 when none can be told, for
// example when the holder lives in another pid namespace).
//
// Plain system calls; run before seccomp strict mode, which forbids them.
#pragma once

#include "helper/ChipGuard.h"

namespace ports {

// Opens path (read-only, never through a last symbolic link) and takes the
// lock on it. Answers the descriptor that holds it (kept to the end of the
// process, and closed on exec) in fd. Refuses with (kStageChipHeld, pid)
// while another process holds it, and with (kStageChipLock, errno) when the
// file cannot be opened or locked, or is no regular file (EINVAL).
Guard TakeChipLock(const char* path, int& fd);

}  // namespace ports
