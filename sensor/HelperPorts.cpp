#include "sensor/HelperPorts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sensor/Privileges.h"
#include "sensor/Sis5595.h"

#ifndef HEVIK_LIBEXECDIR
#error "HEVIK_LIBEXECDIR must name the directory of the installed port helper"
#endif

namespace sensor {

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrorText(int error) { return std::strerror(error); }

// Milliseconds left until deadline, rounded up so that a poll does not wake
// just before it and spin; 0 once it has passed.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

enum class Received { Done, Timeout, Closed, Error };

// Reads into buf[have..size) until it is full, the stream ends, or deadline.
Received ReceiveUntil(int fd, unsigned char* buf, size_t size, size_t& have, Clock::time_point deadline,
                      int& error) {
  while (have < size) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      error = errno;
      return Received::Error;
    }
    if (ready == 0) {
      if (Clock::now() >= deadline) return Received::Timeout;
      continue;
    }
    const ssize_t n = recv(fd, buf + have, size - have, MSG_DONTWAIT);
    if (n > 0) {
      have += static_cast<size_t>(n);
    } else if (n == 0) {
      return Received::Closed;
    } else if (errno != EINTR && errno != EAGAIN) {
      error = errno;
      return Received::Error;
    }
  }
  return Received::Done;
}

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

std::string Describe(const ports::Hello& hello, const std::string& path) {
  const std::string helper = "the port helper " + path;
  if (hello.stage == privilege::kStagePorts) {
    if (hello.error == ENOSYS) return helper + " has no port access in this build (it needs an x86 processor)";
    std::string text = helper + " was refused I/O ports 0x295-0x296: " + ErrorText(hello.error);
    if (hello.error == EPERM) text += " (it lacks the cap_sys_rawio capability, or the kernel is locked down)";
    return text;
  }
  return helper + " " + DropFailureText(hello.stage, hello.error);
}

}  // namespace

HelperChip::HelperChip(std::string helperPath, HelperTimings timings, Monitor monitor)
    : m_path(std::move(helperPath)), m_timings(timings), m_started(monitor == Monitor::Running) {
  m_burst.fill(0xFF);
  if (Spawn(m_start)) {
    const Hello h = AwaitHello(m_spawnedAt + m_timings.hello, m_start);
    if (h == Hello::Waiting) {
      m_start.outcome = HelperStart::Outcome::Failed;
      m_start.problem = "the port helper " + m_path + " did not say it was ready within " +
                        std::to_string(m_timings.hello.count()) + " ms";
    }
    if (h != Hello::Ready) {
      const std::string end = Stop();
      if (m_start.outcome == HelperStart::Outcome::Failed && !end.empty()) m_start.problem += " (" + end + ")";
    }
  }
  if (!m_start.Ready()) m_failedAt = Clock::now();
}

HelperChip::~HelperChip() { Stop(); }

bool HelperChip::Spawn(HelperStart& result) {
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
  char* argv[] = {const_cast<char*>(m_path.c_str()), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int e = posix_spawn(&pid, m_path.c_str(), &actions, &attr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(sv[1]);
  if (e != 0) {
    close(sv[0]);
    if (e == ENOENT || e == ENOTDIR)
      result = {HelperStart::Outcome::Missing, privilege::kStageNone, e, "the port helper " + m_path + " is missing"};
    else
      result = {HelperStart::Outcome::Failed, privilege::kStageNone, e,
                "cannot start the port helper " + m_path + ": " + ErrorText(e)};
    return false;
  }
  m_fd = sv[0];
  m_pid = pid;
  m_spawnedAt = Clock::now();
  m_helloPending = true;
  m_helloHave = 0;
  return true;
}

HelperChip::Hello HelperChip::AwaitHello(Clock::time_point deadline, HelperStart& result) {
  int error = 0;
  switch (ReceiveUntil(m_fd, m_hello, sizeof m_hello, m_helloHave, deadline, error)) {
    case Received::Timeout: return Hello::Waiting;
    case Received::Closed:
      result = {HelperStart::Outcome::Failed, privilege::kStageNone, 0,
                "the port helper " + m_path + " ended without saying it was ready"};
      return Hello::Failed;
    case Received::Error:
      result = {HelperStart::Outcome::Failed, privilege::kStageNone, error,
                "cannot hear from the port helper " + m_path + ": " + ErrorText(error)};
      return Hello::Failed;
    case Received::Done: break;
  }
  m_helloPending = false;
  const ports::Hello hello = ports::DecodeHello(m_hello);
  if (hello.kind == ports::kReady && hello.stage == privilege::kStageNone && hello.error == 0) {
    result = {HelperStart::Outcome::Ready, privilege::kStageNone, 0, {}};
    return Hello::Ready;
  }
  if (hello.kind == ports::kRefused) {
    const auto outcome = hello.stage == privilege::kStagePorts ? HelperStart::Outcome::NoPortRight
                                                           : HelperStart::Outcome::NotLockedDown;
    result = {outcome, hello.stage, hello.error, Describe(hello, m_path)};
    return Hello::Failed;
  }
  result = {HelperStart::Outcome::Failed, privilege::kStageNone, 0,
            "the port helper " + m_path + " sent a hello this program does not know"};
  return Hello::Failed;
}

// Kills and reaps the helper and closes the socket. SIGKILL cannot be
// caught, and it also ends a stopped process, so the blocking wait after it
// is short. Says how the helper had ended when it ended by itself.
std::string HelperChip::Stop() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_helloPending = false;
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

void HelperChip::Lose(const std::string& why) {
  const std::string end = Stop();
  m_failedAt = Clock::now();
  m_watch.Fail(end.empty() ? why : why + "; " + end);
}

// A helper that runs and has said it is ready, starting a new one when the
// last one failed at least the restart interval ago. A restarted helper's
// hello is awaited within the same exchange deadline; if it has not come by
// then, the helper keeps starting and the next exchange looks again.
bool HelperChip::Connect(Clock::time_point deadline, std::string& why) {
  if (m_fd < 0) {
    if (Clock::now() - m_failedAt < m_timings.restart) {
      why = "it is not running";
      return false;
    }
    HelperStart result;
    if (!Spawn(result)) {
      m_failedAt = Clock::now();
      why = result.problem;
      return false;
    }
  }
  if (!m_helloPending) return true;
  HelperStart result;
  switch (AwaitHello(deadline, result)) {
    case Hello::Ready: return true;
    case Hello::Waiting:
      if (Clock::now() - m_spawnedAt < m_timings.hello) {
        why = "it is starting";
        return false;
      }
      why = "it did not say it was ready within " + std::to_string(m_timings.hello.count()) + " ms";
      break;
    case Hello::Failed: why = result.problem; break;
  }
  Lose(why);
  return false;
}

bool HelperChip::Exchange(char request, unsigned char* reply, size_t size, Clock::time_point deadline,
                            std::string& why) {
  for (;;) {
    // MSG_NOSIGNAL: a helper that has gone makes send fail with EPIPE, and
    // raises no SIGPIPE in this process.
    const ssize_t n = send(m_fd, &request, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    why = "cannot send it a request: " + ErrorText(n < 0 ? errno : EIO);
    return false;
  }
  size_t have = 0;
  int error = 0;
  switch (ReceiveUntil(m_fd, reply, size, have, deadline, error)) {
    case Received::Done: return true;
    case Received::Timeout:
      why = "it did not answer within " + std::to_string(m_timings.exchange.count()) + " ms";
      return false;
    case Received::Closed: why = "it closed its connection"; return false;
    case Received::Error: why = "cannot read its answer: " + ErrorText(error); return false;
  }
  return false;
}

void HelperChip::StartMonitor() {
  const Clock::time_point deadline = Clock::now() + m_timings.exchange;
  std::string why;
  if (!Connect(deadline, why)) {
    m_startOwed = true;
    m_watch.Fail(why);
    return;
  }
  unsigned char reply = 0;
  if (!Exchange(ports::kStartRequest, &reply, 1, deadline, why)) {
    m_startOwed = true;
    Lose(why);
    return;
  }
  if (reply != static_cast<unsigned char>(ports::kStartReply)) {
    m_startOwed = true;
    Lose("it answered the start write with an unknown byte");
    return;
  }
  m_startOwed = false;
}

// On any failure the last good burst stays.
void HelperChip::FetchBurst() {
  const Clock::time_point deadline = Clock::now() + m_timings.exchange;
  std::string why;
  if (!Connect(deadline, why)) {
    m_watch.Fail(why);
    return;
  }
  if (m_startOwed) {
    // The start write did not reach the chip; it goes first now.
    unsigned char reply = 0;
    if (!Exchange(ports::kStartRequest, &reply, 1, deadline, why) ||
        reply != static_cast<unsigned char>(ports::kStartReply)) {
      Lose(why.empty() ? "it answered the start write with an unknown byte" : why);
      return;
    }
    m_startOwed = false;
  }
  unsigned char burst[ports::kBurstReplySize];
  if (!Exchange(ports::kBurstRequest, burst, sizeof burst, deadline, why)) {
    Lose(why);
    return;
  }
  std::copy(std::begin(burst), std::end(burst), m_burst.begin());
  m_watch.Succeed();
}

void HelperChip::Start() {
  StartMonitor();
  AwaitFirstMeasurements();
  m_started = true;
}

Burst HelperChip::ReadBurst() {
  FetchBurst();
  return m_burst;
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
