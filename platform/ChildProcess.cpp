#include "platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// A posix_spawn set-up, let go however the start ends.
struct SpawnSetup {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  int moved[3] = {-1, -1, -1};  // given descriptors copied off 0-2
  SpawnSetup() {
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    for (const int fd : moved)
      if (fd >= 0) ::close(fd);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The child's fds 0-2, then nothing else. A given descriptor that is itself
// one of 0-2 is copied above them first, so that no dup2 overwrites another
// one's source and each makes a new, inheritable descriptor; the original
// stays open, the caller's to close.
int AddDescriptors(const ChildLaunch& launch, SpawnSetup& s) {
  for (int target = 0; target < 3; ++target) {
    const int fd = launch.fds[target];
    if (fd >= 0 && fd <= 2) {
      const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (copy < 0) return errno;
      s.moved[target] = copy;
    }
  }
  for (int target = 0; target < 3; ++target) {
    const int fd = s.moved[target] >= 0 ? s.moved[target] : launch.fds[target];
    if (fd >= 0)
      posix_spawn_file_actions_adddup2(&s.files, fd, target);
    else if (fd == kNullFd)
      posix_spawn_file_actions_addopen(&s.files, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&s.files, 3);
  return 0;
}

// No signal blocked (our threads may block SIGPIPE), every one at its
// default (ours may ignore some), and the group or session asked for.
void SetAttributes(const ChildLaunch& launch, SpawnSetup& s) {
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (launch.group == ChildLaunch::Group::Own) {
    posix_spawnattr_setpgroup(&s.attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  } else if (launch.group == ChildLaunch::Group::OwnSession) {
    flags |= POSIX_SPAWN_SETSID;
  }
  posix_spawnattr_setflags(&s.attr, flags);
}

}  // namespace

bool MoveAboveStandard(int& fd) {
  if (fd > 2) return true;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  ::close(fd);
  fd = moved;
  return true;
}

int StartChild(const ChildLaunch& launch, pid_t& pid) {
  if (launch.argv.empty()) return EINVAL;
  SpawnSetup s;
  if (const int e = AddDescriptors(launch, s)) return e;
  SetAttributes(launch, s);
  std::vector<char*> argv;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char* empty[] = {nullptr};
  char** envp = launch.ourEnvironment ? environ : empty;
  return launch.searchPath ? posix_spawnp(&pid, argv[0], &s.files, &s.attr, argv.data(), envp)
                         : posix_spawn(&pid, argv[0], &s.files, &s.attr, argv.data(), envp);
}

ChildState PollChild(pid_t pid, int& status) {
  pid_t reaped;
  while ((reaped = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (reaped == 0) return ChildState::Running;
  return reaped == pid ? ChildState::Ended : ChildState::Gone;
}

// SIGKILL cannot be caught, and it also ends a stopped process, so the
// blocking wait after it is short.
ChildEnd StopChild(pid_t pid, int firstSignal, std::chrono::milliseconds grace) {
  using Clock = std::chrono::steady_clock;
  if (firstSignal != 0) ::kill(pid, firstSignal);
  const Clock::time_point deadline = Clock::now() + grace;
  ChildEnd end;
  ChildState state;
  while ((state = PollChild(pid, end.status)) == ChildState::Running && Clock::now() < deadline) ::usleep(20000);
  if (state == ChildState::Ended) {
    end.how = ChildEnd::How::Ended;
  } else if (state == ChildState::Running) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &end.status, 0) < 0 && errno == EINTR) {
    }
    end.how = ChildEnd::How::Killed;
  } else {
    end.status = 0;
  }
  return end;
}

}  // namespace platform
