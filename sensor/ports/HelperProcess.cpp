#include "sensor/ports/HelperProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "privsep/PrivilegeStage.h"

#ifndef HEVIK_LIBEXECDIR
#error "HEVIK_LIBEXECDIR must name the directory of the installed port helper"
#endif

namespace sensor {

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// Moves fd above the standard descriptors, keeping it close-on-exec, so that
// the child's dup2 onto fd 0 always makes a new, inheritable descriptor.
bool AboveStandard(int& fd) {
  if (fd > 2) return true;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  close(fd);
  fd = moved;
  return true;
}

std::string WaitStatusText(int status) {
  if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return "it was killed by signal " + std::to_string(WTERMSIG(status)) +
           (name ? std::string(" (SIG") + name + ")" : "");
  }
  return "it ended";
}

}  // namespace

bool HelperProcess::Spawn(const std::string& path, HelperStart& result) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    result = {HelperStart::Outcome::Failed, privilege::kStageNone, errno,
              "cannot make a socket pair for the port helper: " + ErrorText(errno)};
    return false;
  }
  if (!AboveStandard(sv[0]) || !AboveStandard(sv[1])) {
    const int e = errno;
    close(sv[0]);
    close(sv[1]);
    result = {HelperStart::Outcome::Failed, privilege::kStageNone, e,
              "cannot make a socket pair for the port helper: " + ErrorText(e)};
    return false;
  }

  // The child gets its end as fd 0, /dev/null as fd 1, this process's fd 2,
  // and nothing else: every other descriptor is closed before the exec. It
  // starts with no blocked signals, default dispositions and no environment.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int e = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(sv[1]);
  if (e != 0) {
    close(sv[0]);
    if (e == ENOENT || e == ENOTDIR)
      result = {HelperStart::Outcome::Missing, privilege::kStageNone, e, "the port helper " + path + " is missing"};
    else
      result = {HelperStart::Outcome::Failed, privilege::kStageNone, e,
                "cannot start the port helper " + path + ": " + ErrorText(e)};
    return false;
  }
  m_fd = sv[0];
  m_pid = pid;
  return true;
}

// SIGKILL cannot be caught, and it also ends a stopped process, so the
// blocking wait after it is short.
std::string HelperProcess::Stop() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  std::string end;
  if (m_pid > 0) {
    int status = 0;
    pid_t reaped = waitpid(m_pid, &status, WNOHANG);
    if (reaped == 0) {
      kill(m_pid, SIGKILL);
      while ((reaped = waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
      }
    } else if (reaped == m_pid) {
      end = WaitStatusText(status);
    }
  }
  m_pid = -1;
  return end;
}

std::string DefaultHelperPath(const std::string& exePath) {
  const size_t slash = exePath.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = exePath.substr(0, slash + 1) + "hevik-ports";
    struct stat st {};
    if (stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return beside;
  }
  return HEVIK_LIBEXECDIR "/hevik-ports";
}

}  // namespace sensor
