#include "sensor/ports/HelperProcess.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "privsep/PrivilegeStage.h"
#include "sensor/ports/ErrorText.h"

#if !defined(HEVIK_LIBEXECDIR) || !defined(HEVIK_LIBEXEC_FROM_BIN)
#error "HEVIK_LIBEXECDIR must name the directory of the installed port helper"
#endif

namespace sensor {

namespace {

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
  // Both ends off fds 0-2, where a closed standard descriptor of ours would
  // have put them.
  if (!platform::MoveAboveStandard(sv[0]) || !platform::MoveAboveStandard(sv[1])) {
    const int e = errno;
    close(sv[0]);
    close(sv[1]);
    result = {HelperStart::Outcome::Failed, privilege::kStageNone, e,
              "cannot make a socket pair for the port helper: " + ErrorText(e)};
    return false;
  }

  // The child gets its end as fd 0, /dev/null as fd 1, this process's fd 2,
  // and nothing else, and no environment.
  platform::ChildLaunch child;
  child.argv = {path};
  child.fds[0] = sv[1];
  child.fds[1] = platform::kNullFd;
  child.ourEnvironment = false;
  pid_t pid = -1;
  const int e = platform::StartChild(child, pid);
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

// A helper that has not ended by itself is killed at once.
std::string HelperProcess::Stop() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  std::string end;
  if (m_pid > 0) {
    const platform::ChildEnd ended = platform::StopChild(m_pid, 0, std::chrono::milliseconds(0));
    if (ended.how == platform::ChildEnd::How::Ended) end = WaitStatusText(ended.status);
  }
  m_pid = -1;
  return end;
}

std::string DefaultHelperPath(const std::string& exePath) {
  const size_t slash = exePath.rfind('/');
  if (slash != std::string::npos) {
    // Beside the program (the build tree), then where an install of the
    // program's own prefix put it: a package installs under /usr whatever
    // prefix the tree was configured with.
    const std::string dir = exePath.substr(0, slash + 1);
    for (const std::string& candidate : {dir + "hevik-ports", dir + HEVIK_LIBEXEC_FROM_BIN "/hevik/hevik-ports"}) {
      struct stat st {};
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
  }
  return HEVIK_LIBEXECDIR "/hevik-ports";
}

}  // namespace sensor
