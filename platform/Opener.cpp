#include "platform/Opener.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
    const pid_t reaped = waitpid(m_pid, &status, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) {  // still running
      if (m_poll && Clock::now() >= m_deadline && !m_stopping) m_poll->setInterval(5000);
      return;
    }
    const bool failed = reaped < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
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

// The child starts with the usual signal dispositions (ours may ignore
// SIGPIPE), in its own process group when it may have to be stopped, and
// with /dev/null as standard output when ours is taken.
bool Spawn(const std::vector<std::string>& args, bool ownGroup, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t files;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&files);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (ownGroup) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  if (g_childrenStdoutToNull) posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&pid, args[0].c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  return rc == 0;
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
