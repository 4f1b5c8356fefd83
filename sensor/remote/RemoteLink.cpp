#include "sensor/remote/RemoteLink.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "sensor/QuotedText.h"
#include "sensor/remote/ReconnectDelay.h"

namespace sensor {

namespace {

constexpr size_t kLongestLine = 4096;
constexpr std::chrono::seconds kExitGrace{3};  // for ssh to end once its output has
// A session that served readings this long was a good one: its end is
// reported even if it is of the kind reported last, so that a session that
// keeps dying at once is not reported each time. (The delays start afresh
// after any session that delivered a reading: ReconnectDelay.)
constexpr std::chrono::seconds kServedLongEnough{30};

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Splits what arrived into lines; an overlong line counts as one.
template <typename OnLineFn>
void TakeLines(std::string& buffer, OnLineFn onLine) {
  for (size_t nl; (nl = buffer.find('\n')) != std::string::npos || buffer.size() > kLongestLine;) {
    const size_t end = nl == std::string::npos ? kLongestLine : nl;
    std::string line = buffer.substr(0, end);
    buffer.erase(0, nl == std::string::npos ? end : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    onLine(line);
  }
}

// ssh's words as they may be shown on a terminal and in a box: text from
// the other machine can reach ssh's stderr, and nothing of it may act on
// the terminal (at most 300 bytes).
std::string Shown(const std::string& line) { return Escaped(line, 300); }

// Reads what is there; false at the end of the stream.
bool ReadInto(int fd, std::string& buffer) {
  char chunk[1024];
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n > 0) buffer.append(chunk, static_cast<size_t>(n));
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

std::string ExitText(int status) {
  if (WIFEXITED(status)) return "ssh exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("ssh was ended by signal ") + strsignal(WTERMSIG(status));
  return "ssh ended";
}

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
  std::string startError;
};

// ssh, looked up in PATH, with its three standard streams on pipes, our
// environment, and a session of its own (no terminal to ask on).
Child Spawn(const std::vector<std::string>& argv) {
  Child c;
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return {-1, -1, -1, -1, std::strerror(errno)};
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]);
    return {-1, -1, -1, -1, std::strerror(errno)};
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    return {-1, -1, -1, -1, std::strerror(errno)};
  }
  platform::ChildLaunch child;
  child.argv = argv;
  child.searchPath = true;
  child.fds[0] = in[0], child.fds[1] = out[1], child.fds[2] = err[1];
  child.group = platform::ChildLaunch::Group::OwnSession;
  const int rc = platform::StartChild(child, c.pid);
  ::close(in[0]), ::close(out[1]), ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]), ::close(out[0]), ::close(err[0]);
    return {-1, -1, -1, -1, std::string("cannot start ") + argv[0] + ": " + std::strerror(rc)};
  }
  c.in = in[1], c.out = out[0], c.err = err[0];
  ::fcntl(c.in, F_SETFL, O_NONBLOCK);
  return c;
}

}  // namespace

RemoteLink::RemoteLink(std::vector<std::string> argv, std::string host)
    : m_argv(std::move(argv)), m_host(std::move(host)) {
  if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
  m_thread = std::thread([this] { Run(); });
}

RemoteLink::~RemoteLink() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  if (m_wake[1] >= 0) (void)!::write(m_wake[1], "x", 1);
  m_thread.join();
  CloseFd(m_wake[0]);
  CloseFd(m_wake[1]);
}

RemoteLink::State RemoteLink::Snapshot() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state;
}

RemoteLink::State RemoteLink::AwaitFirstAnswer(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait_for(lock, timeout, [this] { return m_state.answered || m_state.ended; });
  return m_state;
}

bool RemoteLink::Sleep(std::chrono::milliseconds d) {
  pollfd p{m_wake[0], POLLIN, 0};
  ::poll(&p, 1, static_cast<int>(d.count()));
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_stopping;
}

void RemoteLink::Run() {
  // A write to a session that has just ended must fail with EPIPE, not
  // end the program; children get their own mask back when spawned.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  ReconnectDelay delay;
  std::string reported;  // the kind of failure said last, said once
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stopping) return;
    }
    const SessionEnd end = RunSession();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopping) return;
    if (!m_state.answered) {
      m_state.ended = true;
      m_state.sshLastLine = end.lastLine;
      m_state.sshEnd = end.how;
      m_changed.notify_all();
      return;
    }
    if (end.served) reported.clear();
    const std::string kind = end.lastLine.empty() ? end.how : end.lastLine;
    m_state.linkProblem = "the ssh session with " + m_host + " ended: " + kind;
    const std::chrono::seconds pauseFor = delay.After(end.delivered);
    lock.unlock();
    if (kind != reported) {
      std::fprintf(stderr,
                   "Hevik: the ssh session with %s ended (%s); connecting again in %lld s, then at growing "
                   "intervals up to %lld s.\n",
                   m_host.c_str(), kind.c_str(), static_cast<long long>(pauseFor.count()),
                   static_cast<long long>(ReconnectDelay::kLongest.count()));
      reported = kind;
    }
    if (!Sleep(pauseFor)) return;
  }
}

RemoteAnswer::Kind RemoteLink::OnLine(const std::string& line) {
  RemoteAnswer a = ParseAnswer(line);
  const RemoteAnswer::Kind kind = a.kind;
  if (kind == RemoteAnswer::Kind::None) return kind;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (a.kind == RemoteAnswer::Kind::Reading) {
    m_state.counts = a.counts;
    m_state.countsAt = Clock::now();
  }
  m_state.lastAnswer = std::move(a);
  m_state.answered = true;
  m_state.linkProblem.clear();
  m_changed.notify_all();
  return kind;
}

RemoteLink::SessionEnd RemoteLink::RunSession() {
  SessionEnd end;
  Child c = Spawn(m_argv);
  if (c.pid < 0) {
    end.how = c.startError;
    return end;
  }
  std::string pending = kReaderScript;
  pending += "\n";
  std::string outBuf, errBuf;
  bool outOpen = true, errOpen = true, awaiting = true, stopping = false;
  Clock::time_point lastRequest = Clock::now();
  std::optional<Clock::time_point> outEndedAt, firstReading;
  while (errOpen || outOpen) {
    const Clock::time_point now = Clock::now();
    if (!awaiting && now >= lastRequest + kRequestPeriod) {
      pending += "\n";
      awaiting = true;
      lastRequest = now;
    }
    int timeout = -1;
    if (!awaiting)
      timeout = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(lastRequest + kRequestPeriod - now).count()) + 1;
    if (outEndedAt) {
      // The reader is gone; give ssh's last words a moment, no more.
      const auto left = *outEndedAt + kExitGrace - now;
      if (left <= Clock::duration::zero()) break;
      timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
    }
    pollfd p[4] = {{m_wake[0], POLLIN, 0},
                   {outOpen ? c.out : -1, POLLIN, 0},
                   {errOpen ? c.err : -1, POLLIN, 0},
                   {!pending.empty() && c.in >= 0 ? c.in : -1, POLLOUT, 0}};
    if (::poll(p, 4, timeout) < 0 && errno != EINTR) break;
    if (p[0].revents) {
      stopping = true;
      break;
    }
    if (p[1].revents) {
      if (!ReadInto(c.out, outBuf)) {
        outOpen = false;
        outEndedAt = Clock::now();
      }
      TakeLines(outBuf, [&](const std::string& line) {
        const RemoteAnswer::Kind kind = OnLine(line);
        if (kind != RemoteAnswer::Kind::None) awaiting = false;
        if (kind == RemoteAnswer::Kind::Reading && !firstReading) firstReading = Clock::now();
      });
    }
    if (p[2].revents) {
      if (!ReadInto(c.err, errBuf)) errOpen = false;
      TakeLines(errBuf, [&](const std::string& line) {
        if (!line.empty()) end.lastLine = Shown(line);
      });
    }
    if (p[3].revents) {
      const ssize_t n = ::write(c.in, pending.data(), pending.size());
      if (n > 0) pending.erase(0, static_cast<size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) CloseFd(c.in);
    }
  }
  if (!errBuf.empty()) end.lastLine = Shown(errBuf);
  end.delivered = firstReading.has_value();
  end.served = firstReading && Clock::now() - *firstReading >= kServedLongEnough;
  // Closing its input ends the reader there and, with it, ssh.
  CloseFd(c.in);
  CloseFd(c.out);
  CloseFd(c.err);
  const platform::ChildEnd ended = platform::StopChild(c.pid, stopping ? SIGTERM : 0, kExitGrace);
  end.how = ended.how == platform::ChildEnd::How::Killed ? "ssh gave no answer and was ended" : ExitText(ended.status);
  return end;
}

}  // namespace sensor
