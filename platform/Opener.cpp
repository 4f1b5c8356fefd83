#include "platform/Opener.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace help {

namespace {

using Clock = std::chrono::steady_clock;

// One started opener: reaps it when it ends and reports an early failure.
class OpenerWatch : public QObject {
 public:
  OpenerWatch(pid_t pid, std::function<void()> onEarlyFailure, std::chrono::milliseconds watch,
              std::function<void()> onEnd)
      : QObject(QCoreApplication::instance()), m_pid(pid), m_onFailure(std::move(onEarlyFailure)),
        m_onEnd(std::move(onEnd)), m_deadline(Clock::now() + watch) {
    // A pidfd becomes readable when the process ends; where the kernel has
    // none, the process is polled instead: four times a second while its
    // failure would still be reported, then every five seconds, only to reap it.
    m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (m_pidfd >= 0) {
      m_notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
      connect(m_notifier, &QSocketNotifier::activated, this, [this] { Check(); });
    } else {
      m_poll = new QTimer(this);
      connect(m_poll, &QTimer::timeout, this, [this] { Check(); });
      m_poll->start(250);
    }
  }
  ~OpenerWatch() override {
    if (m_pidfd >= 0) close(m_pidfd);
  }

 private:
  void Check() {
    int status = 0;
    const pid_t reaped = waitpid(m_pid, &status, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) {  // still running
      if (m_poll && Clock::now() >= m_deadline) m_poll->setInterval(5000);
      return;
    }
    const bool failed = reaped < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (m_notifier) m_notifier->setEnabled(false);
    deleteLater();
    if (failed && Clock::now() < m_deadline && m_onFailure) m_onFailure();
    if (m_onEnd) m_onEnd();
  }

  pid_t m_pid;
  std::function<void()> m_onFailure;
  std::function<void()> m_onEnd;
  Clock::time_point m_deadline;
  int m_pidfd = -1;
  QSocketNotifier* m_notifier = nullptr;
  QTimer* m_poll = nullptr;
};

}  // namespace

bool StartProgram(const std::vector<std::string>& args, std::function<void()> onEarlyFailure,
                  std::chrono::milliseconds watch, std::function<void()> onEnd) {
  if (args.empty()) return false;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  new OpenerWatch(pid, std::move(onEarlyFailure), watch, std::move(onEnd));
  return true;
}

bool StartOpener(const std::string& program, const std::string& url, std::function<void()> onEarlyFailure,
                 std::chrono::milliseconds watch) {
  return StartProgram({program, url}, std::move(onEarlyFailure), watch);
}

}  // namespace help
