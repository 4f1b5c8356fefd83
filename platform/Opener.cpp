#include "platform/Opener.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildProcess.h"

namespace help {

namespace {

using Clock = std::chrono::steady_clock;

bool g_childrenStdoutToNull = false;

// One started program: reaps it when it ends, reports an early failure, and
// stops it at its time limit.
class OpenerWatch : public QObject {
 public:
  OpenerWatch(pid_t pid, ProgramWatch how)
      : QObject(QCoreApplication::instance()), m_pid(pid), m_how(std::move(how)),
        m_deadline(Clock::now() + m_how.watch) {
    // A pidfd becomes readable when the process ends; where the kernel has
    // none, the process is polled instead: four times a second while its
    // failure would still be reported or it is being stopped, then every
    // five seconds, only to reap it.
    m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (m_pidfd >= 0) {
      m_notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
      connect(m_notifier, &QSocketNotifier::activated, this, [this] { Check(); });
    } else {
      m_poll = new QTimer(this);
      connect(m_poll, &QTimer::timeout, this, [this] { Check(); });
      m_poll->start(250);
    }
    if (m_how.timeLimit.count() > 0) QTimer::singleShot(m_how.timeLimit, this, [this] { Stop(); });
  }
  ~OpenerWatch() override {
    if (m_pidfd >= 0) close(m_pidfd);
  }

 private:
  // Only while the child is unreaped: until then its pid, and so its process
  // group, cannot have been given to another process.
  void Stop() {
    if (m_reaped || m_pid <= 1) return;
    if (m_how.onTimeLimit) m_how.onTimeLimit();
    kill(-m_pid, SIGTERM);
    m_stopping = true;
    if (m_poll) m_poll->setInterval(250);
    QTimer::singleShot(kKillGrace, this, [this] {
      if (!m_reaped) kill(-m_pid, SIGKILL);
    });
  }

  void Check() {
    int status = 0;
    const platform::ChildState state = platform::PollChild(m_pid, status);
    if (state == platform::ChildState::Running) {
      if (m_poll && Clock::now() >= m_deadline && !m_stopping) m_poll->setInterval(5000);
      return;
    }
    const bool failed = state == platform::ChildState::Gone || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    m_reaped = true;
    if (m_notifier) m_notifier->setEnabled(false);
    if (m_poll) m_poll->stop();
    deleteLater();
    if (failed && Clock::now() < m_deadline && m_how.onEarlyFailure) m_how.onEarlyFailure();
    if (m_how.onEnd) m_how.onEnd();
  }

  pid_t m_pid;
  ProgramWatch m_how;
  Clock::time_point m_deadline;
  int m_pidfd = -1;
  QSocketNotifier* m_notifier = nullptr;
  QTimer* m_poll = nullptr;
  bool m_stopping = false;
  bool m_reaped = false;
};

// The child is looked up in PATH and gets our environment, its own process
// group when it may have to be stopped, and /dev/null as standard output
// when ours is taken.
bool Spawn(const std::vector<std::string>& args, bool ownGroup, pid_t& pid) {
  platform::ChildLaunch child;
  child.argv = args;
  child.searchPath = true;
  if (g_childrenStdoutToNull) child.fds[STDOUT_FILENO] = platform::kNullFd;
  if (ownGroup) child.group = platform::ChildLaunch::Group::Own;
  return platform::StartChild(child, pid) == 0;
}

}  // namespace

bool StartProgram(const std::vector<std::string>& args, ProgramWatch how) {
  if (args.empty()) return false;
  pid_t pid = -1;
  if (!Spawn(args, how.timeLimit.count() > 0, pid)) return false;
  new OpenerWatch(pid, std::move(how));
  return true;
}

bool StartOpener(const std::string& program, const std::string& url, std::function<void()> onEarlyFailure,
                 std::chrono::milliseconds watch) {
  ProgramWatch how;
  how.onEarlyFailure = std::move(onEarlyFailure);
  how.watch = watch;
  return StartProgram({program, url}, std::move(how));
}

void SetChildrenStdoutToNull(bool toNull) { g_childrenStdoutToNull = toNull; }

}  // namespace help
