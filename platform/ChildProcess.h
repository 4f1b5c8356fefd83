// Starting a child program and ending it, said once for every child the
// program starts (the port helper, ssh, the URL opener, the alarm program).
//
// Provides:
// [X] ChildLaunch: what a child gets. Its argument vector is run as it is, with
//     no shell; each of its fds 0-2 is ours, /dev/null or a descriptor we
//     give, and every other descriptor is closed before the exec; it starts
//     with no signal blocked and every signal at its default action; its
//     environment is ours or empty; it stays in our process group, or gets a
//     group or a session of its own.
// [X] StartChild: starts it with posix_spawn (no code of ours runs between
//     the fork and the exec); 0 and its pid, or the errno of the failure, a
//     failed exec included (ENOENT: no such program).
// [X] PollChild: reaps a child that has ended, without waiting.
// [X] StopChild: waits a bounded time for a child to end (after a signal,
//     when one is given), then kills it with SIGKILL and reaps it: it never
//     leaves a zombie and never waits on a child that will not end.
// [X] MoveAboveStandard: moves a descriptor of ours off fds 0-2.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// One of a child's standard descriptors: ours, /dev/null, or (>= 0) a
// descriptor of ours that the child gets in that place.
constexpr int kInheritFd = -1;
constexpr int kNullFd = -2;

struct ChildLaunch {
  enum class Group { Ours, Own, OwnSession };  // OwnSession: no controlling terminal

  std::vector<std::string> argv;  // argv[0] is the program
  bool searchPath = false;        // argv[0] with no '/' is looked up in PATH
  int fds[3] = {kInheritFd, kInheritFd, kInheritFd};
  bool ourEnvironment = true;     // false: an empty environment
  Group group = Group::Ours;
};

int StartChild(const ChildLaunch& launch, pid_t& pid);

enum class ChildState { Running, Ended, Gone };  // Gone: not a child of ours (any more)
// Ended sets status (a waitpid status).
ChildState PollChild(pid_t pid, int& status);

struct ChildEnd {
  enum class How { Ended, Killed, Gone } how = How::Gone;  // Killed: SIGKILL at the bound
  int status = 0;  // the waitpid status, unless Gone
};
// Sends firstSignal (0: none), then checks every 20 ms until grace has
// passed; a child still running then gets SIGKILL and is waited for.
ChildEnd StopChild(pid_t pid, int firstSignal, std::chrono::milliseconds grace);

// fd moved to a close-on-exec descriptor above 2 when it is one of 0-2;
// false, with errno set, when it cannot be.
bool MoveAboveStandard(int& fd);

}  // namespace platform
