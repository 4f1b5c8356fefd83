// Children started and ended by platform/ChildProcess: the descriptors,
// signals, environment and group a child starts with, a failed start's
// errno, and a stop that always reaps, even a child that ignores SIGTERM.
#include <QStringList>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/ChildProcess.h"

using platform::ChildEnd;
using platform::ChildLaunch;
using namespace std::chrono_literals;

namespace {

// Everything the child writes to the pipe until it closes it, or "" after
// 20 s (a loaded machine).
std::string ReadAll(int fd) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[512];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return text;
    text.append(chunk, static_cast<size_t>(n));
    if (text.find("ready\n") != std::string::npos) return text;
  }
  return text;
}

// A child with its standard output on a pipe; what it wrote, and it reaped.
struct Run {
  int startError = 0;
  bool givenStillOpen = false;
  std::string output;
  ChildEnd end;
};

Run RunWithOutput(ChildLaunch launch, int outTarget = -1) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) qFatal("pipe2");
  launch.fds[1] = out[1];
  int saved = -1;
  if (outTarget >= 0) {  // our own fd outTarget is the pipe, handed on from there
    saved = ::dup(outTarget);
    ::dup2(out[1], outTarget);
    launch.fds[1] = outTarget;
  }
  Run r;
  pid_t pid = -1;
  r.startError = platform::StartChild(launch, pid);
  // The descriptors given stay ours: a caller closes them itself.
  r.givenStillOpen = ::fcntl(launch.fds[1], F_GETFD) != -1;
  if (saved >= 0) {
    ::dup2(saved, outTarget);
    ::close(saved);
  }
  ::close(out[1]);
  if (r.startError == 0) {
    r.output = ReadAll(out[0]);
    r.end = platform::StopChild(pid, 0, 20s);
  }
  ::close(out[0]);
  return r;
}

bool NoChildLeft(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace

class TestChild : public QObject {
  Q_OBJECT

 private slots:
  // ls lists its own fds: 0-2 as given and 3, the directory it is reading.
  // A descriptor of ours without close-on-exec must not reach the child,
  // nor may fd 0 opened on /dev/null overwrite our fd 0 that is handed on
  // as the child's fd 1.
  void descriptors_data() {
    QTest::addColumn<int>("stdinFd");
    QTest::addColumn<int>("outTarget");
    QTest::addColumn<bool>("leak");
    QTest::newRow("given") << platform::kNullFd << -1 << false;
    QTest::newRow("ours without close-on-exec") << platform::kNullFd << -1 << true;
    QTest::newRow("handed on from our fd 0") << platform::kNullFd << 0 << true;
  }
  void descriptors() {
    QFETCH(int, stdinFd);
    QFETCH(int, outTarget);
    QFETCH(bool, leak);
    const int leaked = leak ? ::fcntl(2, F_DUPFD, 40) : -1;  // F_DUPFD: no close-on-exec
    ChildLaunch launch;
    launch.argv = {"ls", "/proc/self/fd"};
    launch.searchPath = true;
    launch.fds[0] = stdinFd;
    launch.fds[2] = platform::kNullFd;
    const Run r = RunWithOutput(launch, outTarget);
    if (leaked >= 0) ::close(leaked);
    QCOMPARE(r.startError, 0);
    QCOMPARE(QString::fromStdString(r.output), QString("0\n1\n2\n3\n"));
    QCOMPARE(r.end.how, ChildEnd::How::Ended);
    QVERIFY2(r.givenStillOpen, "the descriptor handed on was closed under its caller");
  }

  // Blocked and ignored signals of ours are not the child's; the
  // environment is ours or empty.
  void signalsAndEnvironment() {
    sigset_t term, saved;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &saved);
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &old);
    ChildLaunch launch;
    launch.argv = {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"};
    launch.searchPath = true;
    const Run masks = RunWithOutput(launch);
    sigaction(SIGHUP, &old, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    // The C library's own signals above 31 it leaves ignored in every child
    // it spawns; the standard ones must all be at their default.
    const QStringList lines = QString::fromStdString(masks.output).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("SigBlk:\t0000000000000000"));
    QVERIFY(lines[1].startsWith("SigIgn:\t"));
    QCOMPARE(lines[1].mid(8).toULongLong(nullptr, 16) & 0x7fffffffULL, 0ULL);

    ::setenv("HEVIK_TEST_CHILD", "seen", 1);
    launch.argv = {"/usr/bin/env"};
    launch.searchPath = false;
    QVERIFY(RunWithOutput(launch).output.find("HEVIK_TEST_CHILD=seen\n") != std::string::npos);
    launch.ourEnvironment = false;
    QCOMPARE(QString::fromStdString(RunWithOutput(launch).output), QString());
    ::unsetenv("HEVIK_TEST_CHILD");
  }

  void group_data() {
    QTest::addColumn<int>("group");
    QTest::newRow("ours") << static_cast<int>(ChildLaunch::Group::Ours);
    QTest::newRow("own") << static_cast<int>(ChildLaunch::Group::Own);
    QTest::newRow("own session") << static_cast<int>(ChildLaunch::Group::OwnSession);
  }
  void group() {
    QFETCH(int, group);
    ChildLaunch launch;
    launch.argv = {"sleep", "30"};
    launch.searchPath = true;
    launch.group = static_cast<ChildLaunch::Group>(group);
    pid_t pid = -1;
    QCOMPARE(platform::StartChild(launch, pid), 0);
    const pid_t pgid = ::getpgid(pid), sid = ::getsid(pid);
    platform::StopChild(pid, SIGKILL, 20s);
    switch (launch.group) {
      case ChildLaunch::Group::Ours: QCOMPARE(pgid, ::getpgrp()); QCOMPARE(sid, ::getsid(0)); break;
      case ChildLaunch::Group::Own: QCOMPARE(pgid, pid); QCOMPARE(sid, ::getsid(0)); break;
      case ChildLaunch::Group::OwnSession: QCOMPARE(pgid, pid); QCOMPARE(sid, pid); break;
    }
  }

  // The errno of an exec that fails comes back from the start.
  void failedStart_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("searchPath");
    QTest::addColumn<int>("error");
    QTest::newRow("missing path") << "/nonexistent/hevik-child" << false << ENOENT;
    QTest::newRow("missing in PATH") << "hevik-no-such-program" << true << ENOENT;
    QTest::newRow("not executable") << "/etc/passwd" << false << EACCES;
    QTest::newRow("a directory") << "/tmp" << false << EACCES;
  }
  void failedStart() {
    QFETCH(QString, program);
    QFETCH(bool, searchPath);
    QFETCH(int, error);
    ChildLaunch launch;
    launch.argv = {program.toStdString()};
    launch.searchPath = searchPath;
    pid_t pid = -1;
    QCOMPARE(platform::StartChild(launch, pid), error);
    int status = 0;
    QVERIFY(::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);
  }

  // However it ends, a stopped child is reaped, within the grace and the
  // moment SIGKILL takes.
  void stop_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("graceMs");
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("status");
    const int ended = static_cast<int>(ChildEnd::How::Ended), killed = static_cast<int>(ChildEnd::How::Killed);
    QTest::newRow("exits by itself") << "echo ready; exit 3" << 0 << 20000 << ended << (3 << 8);
    QTest::newRow("ends on SIGTERM") << "echo ready; exec sleep 30" << SIGTERM << 20000 << ended << SIGTERM;
    QTest::newRow("ignores SIGTERM") << "trap '' TERM; echo ready; exec sleep 30" << SIGTERM << 300 << killed
                                     << SIGKILL;
    QTest::newRow("killed at once") << "echo ready; exec sleep 30" << 0 << 0 << killed << SIGKILL;
  }
  void stop() {
    QFETCH(QString, script);
    QFETCH(int, signal);
    QFETCH(int, graceMs);
    QFETCH(int, how);
    QFETCH(int, status);
    int out[2];
    QVERIFY(::pipe2(out, O_CLOEXEC) == 0);
    ChildLaunch launch;
    launch.argv = {"/bin/sh", "-c", script.toStdString()};
    launch.fds[1] = out[1];
    pid_t pid = -1;
    QCOMPARE(platform::StartChild(launch, pid), 0);
    ::close(out[1]);
    const std::string said = ReadAll(out[0]);
    ::close(out[0]);
    QCOMPARE(QString::fromStdString(said), QString("ready\n"));
    if (how == static_cast<int>(ChildEnd::How::Ended) && signal == 0) {
      // It ends by itself: PollChild sees it end.
      int seen = 0;
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (platform::PollChild(pid, seen) == platform::ChildState::Running &&
             std::chrono::steady_clock::now() < deadline)
        ::usleep(10000);
      QCOMPARE(seen, status);
      QVERIFY(NoChildLeft(pid));
      QCOMPARE(platform::StopChild(pid, 0, 0ms).how, ChildEnd::How::Gone);
      return;
    }
    const auto started = std::chrono::steady_clock::now();
    const ChildEnd end = platform::StopChild(pid, signal, std::chrono::milliseconds(graceMs));
    const auto took = std::chrono::steady_clock::now() - started;
    QCOMPARE(static_cast<int>(end.how), how);
    QCOMPARE(end.status, status);
    QVERIFY(NoChildLeft(pid));
    if (how == static_cast<int>(ChildEnd::How::Killed))
      QVERIFY2(took < std::chrono::milliseconds(graceMs) + 5s,
               qPrintable(QString("took %1 ms").arg(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
  }
};

QTEST_GUILESS_MAIN(TestChild)
#include "test_child.moc"
