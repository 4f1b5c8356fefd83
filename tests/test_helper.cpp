// The port helper: its protocol served in-process against a recording port
// device, its test builds (a fake chip that logs each access on stderr, and
// one that makes a forbidden system call) started through HelperChip or
// directly, and the program's own drop of privileges. No test starts the
// real helper or touches a real port.
// Covers: helper/PortsServer.cpp, helper/PortsHelper.cpp (its fake and
// tryopen builds), helper/ChipGuard.cpp, helper/ChipLock.cpp,
// privsep/PortsProtocol.h, sensor/ports/HelperChip.cpp,
// sensor/ports/HelperClient.cpp, sensor/ports/HelperProcess.cpp,
// privsep/Privileges.cpp.
#include <QTest>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <grp.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "fixture/Fixture.h"
#include "privsep/PortsProtocol.h"
#include "helper/PortsServer.h"
#include "sensor/ports/HelperChip.h"
#include "sensor/ports/PortAccess.h"
#include "privsep/Privileges.h"

using namespace std::chrono_literals;
using fixture::FakeClock;
using fixture::StderrCapture;
using fixture::RecordingPorts;

namespace {

const char* const kFake = HEVIK_PORTS_FAKE;
const char* const kTryOpen = HEVIK_PORTS_TRYOPEN;

QString Hex(std::uint8_t v) { return QString("0x%1").arg(v, 2, 16, QChar('0')); }

// Port traffic as the fake helper logs it: "out 0x295 0x60", "in 0x296 0x7d".
QStringList StartLines() { return {"out 0x295 0x40", "out 0x296 0x01"}; }
QStringList BurstLines(const QByteArray& values) {
  QStringList lines{"out 0x295 0x60"};
  for (char v : values) lines << "in 0x296 " + Hex(static_cast<std::uint8_t>(v));
  return lines;
}
QStringList BurstLines(const sensor::Burst& burst) {
  QByteArray values;
  for (std::int16_t v : burst) values.append(static_cast<char>(v));
  return BurstLines(values);
}

QStringList Lines(const std::vector<RecordingPorts::Access>& log) {
  QStringList lines;
  for (const auto& a : log)
    lines << QString("%1 0x%2 %3").arg(a.kind == 'o' ? "out" : "in").arg(a.port, 0, 16).arg(Hex(a.value));
  return lines;
}

// The helper's traffic lines in what it wrote to stderr, after the first
// `from` bytes.
QStringList Traffic(const std::string& text, size_t from = 0) {
  QStringList traffic;
  for (const QString& line : QString::fromStdString(text.substr(from)).split('\n'))
    if (line.startsWith("out ") || line.startsWith("in ")) traffic << line;
  return traffic;
}

// Who a directly started helper runs as: this process's user, or nobody
// (through setpriv, which execs the helper in its own process).
enum class As { Me, Nobody };

// A helper build started directly on a socket pair, its stderr discarded,
// with the environment given (none by default, as HelperProcess starts it).
struct DirectHelper {
  int fd = -1;
  pid_t pid = -1;

  explicit DirectHelper(const char* path, const std::vector<std::string>& environment = {}, As as = As::Me) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    if (as == As::Nobody)
      for (const char* a : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
        argv.push_back(const_cast<char*>(a));
    argv.push_back(const_cast<char*>(path));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* program = as == As::Nobody ? "/usr/bin/setpriv" : path;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(sv[1]);
    fd = sv[0];
  }
  ~DirectHelper() {
    if (fd >= 0) close(fd);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  QByteArray Receive(int size) {
    QByteArray bytes(size, '\0');
    int have = 0;
    while (have < size) {
      const ssize_t n = read(fd, bytes.data() + have, static_cast<size_t>(size - have));
      if (n <= 0) break;
      have += static_cast<int>(n);
    }
    return bytes.left(have);
  }
  // The wait status, within five seconds; -1 if it is still running then.
  int Wait() {
    for (int k = 0; k < 1000; ++k) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }
};

QByteArray HelloBytes(char kind, char stage, int error) {
  unsigned char bytes[ports::kHelloSize];
  ports::EncodeHello({kind, stage, error}, bytes);
  return QByteArray(reinterpret_cast<const char*>(bytes), ports::kHelloSize);
}
const QByteArray kReadyHello = HelloBytes(ports::kReady, privilege::kStageNone, 0);

// A sysfs tree for the fake helper's driver check: "dir/" makes a
// directory, "file=text" a file.
void MakeTree(const QString& root, const QStringList& entries) {
  for (const QString& entry : entries) {
    const QString path = root + "/" + entry.section('=', 0, 0);
    QDir().mkpath(entry.contains('=') ? QFileInfo(path).path() : path);
    if (entry.contains('=')) std::ofstream(path.toStdString()) << entry.section('=', 1).toStdString();
  }
}
std::string FakeSysfs(const QString& root) { return "HEVIK_PORTS_FAKE_SYSFS=" + root.toStdString(); }
std::string FakeLock(const QString& path) { return "HEVIK_PORTS_FAKE_LOCK=" + path.toStdString(); }

// A folder for helpers run as nobody: a sysfs that shows no driver, and a
// lock file lock (root's, mode `mode`), both reachable by every user.
struct SharedFixture {
  QTemporaryDir dir;
  QString sysfs, lock;
  explicit SharedFixture(mode_t mode = 0644) {
    chmod(dir.path().toLocal8Bit().constData(), 0755);
    sysfs = dir.path() + "/sys";
    MakeTree(sysfs, {"module/"});
    lock = dir.path() + "/sis5595.lock";
    std::ofstream(lock.toStdString()).flush();
    chmod(lock.toLocal8Bit().constData(), mode);
  }
  std::vector<std::string> Environment() const { return {FakeSysfs(sysfs), FakeLock(lock)}; }
};

// A stand-in helper: says it is ready, answers the first burst request with
// the ten bytes 1..10 and the second with `second` (printf escapes), then
// stays silent.
std::string BadSecondReply(const QString& second) {
  return R"(#!/bin/sh
printf 'R-\000\000\000\000' >&0
dd bs=1 count=1 status=none <&0 >/dev/null
printf '\001\002\003\004\005\006\007\010\011\012' >&0
dd bs=1 count=1 status=none <&0 >/dev/null
printf ')" + second.toStdString() + R"(' >&0
exec sleep 10
)";
}

QString StatusField(pid_t pid, const QString& field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    const QString l = QString::fromStdString(line);
    if (l.startsWith(field + ":")) return l.mid(field.size() + 1).trimmed();
  }
  return {};
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

sensor::HelperTimings Generous(std::chrono::milliseconds restart = 1000ms) {
  // Exchanges that a loaded machine cannot make miss their deadline.
  return {2000ms, 5000ms, restart};
}

struct CapSets {
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  bool Read() {
    __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &h, data) == 0;
  }
  bool Write() {
    __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &h, data) == 0;
  }
  bool Has(int cap) const { return data[cap / 32].effective & (1u << (cap % 32)); }
  void Remove(int cap) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
    data[cap / 32].permitted &= ~(1u << (cap % 32));
    data[cap / 32].inheritable &= ~(1u << (cap % 32));
  }
};

}  // namespace

class TestHelper : public QObject {
  Q_OBJECT

 private slots:
  // The serving loop, fed its whole input at once, against a recording chip:
  // each good request makes exactly its port traffic and its reply; the first
  // byte that is no request ends it, with no port access for it or after it.
  void requestsMakeExactlyTheirTraffic_data() {
    QTest::addColumn<QByteArray>("requests");
    QTest::addColumn<QStringList>("traffic");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    const QByteArray v("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10);
    QTest::newRow("start") << QByteArray("S") << StartLines() << QByteArray("s") << ports::kExitDone;
    QTest::newRow("burst") << QByteArray("B") << BurstLines(v) << v << ports::kExitDone;
    QTest::newRow("start then two bursts") << QByteArray("SBB") << StartLines() + BurstLines(v) + BurstLines(v)
                                           << QByteArray("s") + v + v << ports::kExitDone;
    QTest::newRow("end of stream at once") << QByteArray() << QStringList() << QByteArray() << ports::kExitDone;
    QTest::newRow("unknown byte") << QByteArray("x") << QStringList() << QByteArray() << ports::kExitBadRequest;
    QTest::newRow("a reply byte sent back") << QByteArray("s") << QStringList() << QByteArray()
                                            << ports::kExitBadRequest;
    QTest::newRow("NUL") << QByteArray(1, '\0') << QStringList() << QByteArray() << ports::kExitBadRequest;
    QTest::newRow("a port number") << QByteArray("\x95\x02\x40", 3) << QStringList() << QByteArray()
                                   << ports::kExitBadRequest;
    QTest::newRow("garbage after a burst ends it") << QByteArray("B\xffS", 3) << BurstLines(v) << v
                                                   << ports::kExitBadRequest;
  }
  void requestsMakeExactlyTheirTraffic() {
    QFETCH(QByteArray, requests);
    QFETCH(QStringList, traffic);
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    int sv[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    QCOMPARE(write(sv[0], requests.constData(), static_cast<size_t>(requests.size())), ssize_t(requests.size()));
    shutdown(sv[0], SHUT_WR);
    RecordingPorts chip;
    for (int k = 0; k < 10; ++k) chip.burst[static_cast<size_t>(k)] = static_cast<std::uint8_t>(k + 1);
    QCOMPARE(ports::ServePorts(sv[1], chip), status);
    close(sv[1]);
    QByteArray got;
    char buf[64];
    for (ssize_t n; (n = read(sv[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    close(sv[0]);
    QCOMPARE(Lines(chip.log), traffic);
    QCOMPARE(got, reply);
  }

  // The fake helper through the port device, as the sensor code reads it:
  // the start write and two bursts make exactly their traffic in the helper,
  // and the bytes served are the bytes the helper read.
  void burstsComeThroughTheHelper() {
    StderrCapture log;
    FakeClock clock;
    clock.stepEvery = 2;
    clock.Install();
    sensor::HelperChip io(kFake, Generous());
    QVERIFY2(io.StartResult().Ready(), io.StartResult().problem.c_str());
    QVERIFY(!io.Started());
    const sensor::Burst first = io.Read();
    const int clockReadsAtStart = clock.reads;
    const sensor::Burst second = io.Read();
    QVERIFY(!io.Stale());
    QVERIFY(io.Started());
    // As on the ports, the start waits for the chip's first measurements,
    // and only the start does.
    QVERIFY2(clockReadsAtStart >= 2, "the start did not wait for the calendar clock to move on");
    QCOMPARE(clock.reads, clockReadsAtStart);
    QCOMPARE(Traffic(log.Text()), StartLines() + BurstLines(first) + BurstLines(second));
    QVERIFY(first != second);  // the fake chip's values move, so each burst was fetched
  }

  // While it serves, the helper holds nothing and is in seccomp strict mode.
  void helperIsLockedDownWhileItServes() {
    StderrCapture log;
    sensor::HelperChip io(kFake, Generous(), sensor::Monitor::Running);
    QVERIFY2(io.StartResult().Ready(), io.StartResult().problem.c_str());
    io.Read();
    const pid_t pid = io.HelperPidForTest();
    QVERIFY(pid > 0);
    QCOMPARE(StatusField(pid, "NoNewPrivs"), QString("1"));
    QCOMPARE(StatusField(pid, "Seccomp"), QString("1"));
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
      QCOMPARE(StatusField(pid, set), QString("0000000000000000"));
    QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);  // this process is untouched
  }

  // How a helper build ends. A system call outside read, write, exit and
  // sigreturn is killed by the kernel; the orderly ends use the exit call
  // that seccomp strict mode allows (exit_group, which glibc's exit and
  // _exit make, would be killed too).
  void helperEnds_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("requests");
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("open() after seccomp") << kTryOpen << QByteArray("B") << false << SIGKILL << 0;
    QTest::newRow("end of stream") << kFake << QByteArray() << true << 0 << ports::kExitDone;
    QTest::newRow("start, then end of stream") << kFake << QByteArray("S") << true << 0 << ports::kExitDone;
    QTest::newRow("unknown request") << kFake << QByteArray("?") << false << 0 << ports::kExitBadRequest;
  }
  void helperEnds() {
    QFETCH(QString, path);
    QFETCH(QByteArray, requests);
    QFETCH(bool, close);
    QFETCH(int, signal);
    QFETCH(int, status);
    const std::string p = path.toStdString();
    DirectHelper helper(p.c_str());
    QVERIFY(helper.pid > 0);
    QCOMPARE(helper.Receive(ports::kHelloSize), QByteArray("R-\0\0\0\0", 6));
    QCOMPARE(write(helper.fd, requests.constData(), static_cast<size_t>(requests.size())),
             ssize_t(requests.size()));
    if (close) shutdown(helper.fd, SHUT_WR);
    const int ws = helper.Wait();
    QVERIFY2(ws != -1, "the helper did not end");
    if (signal) {
      QVERIFY(WIFSIGNALED(ws));
      QCOMPARE(WTERMSIG(ws), signal);
    } else {
      QVERIFY2(WIFEXITED(ws), qPrintable(QString("killed by signal %1").arg(WTERMSIG(ws))));
      QCOMPARE(WEXITSTATUS(ws), status);
    }
  }

  // Before it asks for the ports, the helper looks for the kernel's sis5595
  // driver in sysfs (here a fixture tree) and refuses with its own stage
  // while the driver is there, or when sysfs cannot rule it out.
  void helperRefusesBesideTheDriver_data() {
    QTest::addColumn<QStringList>("sysfs");
    QTest::addColumn<QByteArray>("hello");
    using namespace privilege;
    const QByteArray module = HelloBytes(ports::kRefused, kStageDriverModule, 0);
    const QByteArray device = HelloBytes(ports::kRefused, kStageDriverDevice, 0);
    QTest::newRow("other chips only") << QStringList{"module/", "class/hwmon/hwmon0/name=k10temp\n",
                                                     "class/hwmon/hwmon1/device/name=nct6775\n"}
                                      << kReadyHello;
    QTest::newRow("a name that only begins with sis5595") << QStringList{"module/", "class/hwmon/hwmon0/name=sis5595x\n"}
                                                          << kReadyHello;
    QTest::newRow("a kernel without hwmon devices") << QStringList{"module/"} << kReadyHello;
    QTest::newRow("the module loaded") << QStringList{"module/sis5595/", "class/hwmon/"} << module;
    QTest::newRow("a hwmon device named sis5595") << QStringList{"module/", "class/hwmon/hwmon0/name=k10temp\n",
                                                                 "class/hwmon/hwmon3/name=sis5595\n"}
                                                  << device;
    QTest::newRow("its device/name reads sis5595") << QStringList{"module/", "class/hwmon/hwmon2/device/name=sis5595"}
                                                   << device;
    QTest::newRow("no sysfs there") << QStringList{} << HelloBytes(ports::kRefused, kStageDriverModule, ENOENT);
  }
  void helperRefusesBesideTheDriver() {
    QFETCH(QStringList, sysfs);
    QFETCH(QByteArray, hello);
    QTemporaryDir dir;
    const QString root = dir.path() + "/sys";
    if (!sysfs.isEmpty()) QVERIFY(QDir().mkpath(root));
    MakeTree(root, sysfs);
    DirectHelper helper(kFake, {FakeSysfs(root)});
    QVERIFY(helper.pid > 0);
    QCOMPARE(helper.Receive(ports::kHelloSize), hello);
    const bool ready = hello == kReadyHello;
    if (ready) shutdown(helper.fd, SHUT_WR);
    const int ws = helper.Wait();
    QVERIFY2(WIFEXITED(ws), "the helper did not end by itself");
    QCOMPARE(WEXITSTATUS(ws), ready ? ports::kExitDone : ports::kExitChipInUse);
  }

  // One helper at a time: while one runs, of this user or of another, a
  // second is refused with its own stage and the first one's pid, which the
  // refusal words as whose port helper it is; the first keeps serving. Once
  // it has ended (however), the next one takes the chip.
  void aSecondHelperIsRefusedWhileTheFirstRuns_data() {
    QTest::addColumn<int>("firstAs");
    QTest::addColumn<QString>("user");
    QTest::newRow("the first of this user") << int(As::Me) << QString(getpwuid(getuid())->pw_name);
    QTest::newRow("the first of another user (nobody)") << int(As::Nobody) << QString(getpwuid(65534)->pw_name);
  }
  void aSecondHelperIsRefusedWhileTheFirstRuns() {
    QFETCH(int, firstAs);
    QFETCH(QString, user);
    if (As(firstAs) == As::Nobody && geteuid() != 0) QSKIP("needs root, to start a helper as nobody");
    const SharedFixture fixture;
    DirectHelper first(kFake, fixture.Environment(), As(firstAs));
    QCOMPARE(first.Receive(ports::kHelloSize), kReadyHello);

    DirectHelper second(kFake, fixture.Environment());
    QCOMPARE(second.Receive(ports::kHelloSize), HelloBytes(ports::kRefused, privilege::kStageChipHeld, first.pid));
    const int ws = second.Wait();
    QVERIFY(WIFEXITED(ws));
    QCOMPARE(WEXITSTATUS(ws), ports::kExitChipInUse);
    sensor::HelperStart refused{sensor::HelperStart::Outcome::ChipInUse, privilege::kStageChipHeld, first.pid, {}};
    const std::string problem = sensor::PortRefusal(refused, kFake, "/sys").problem;
    QVERIFY2(QString::fromStdString(problem).startsWith(
                 QString("a port helper of user %1 (pid %2) is reading the chip").arg(user).arg(first.pid)),
             problem.c_str());

    QCOMPARE(write(first.fd, "B", 1), ssize_t(1));
    QCOMPARE(first.Receive(ports::kBurstReplySize).size(), ports::kBurstReplySize);
    QCOMPARE(kill(first.pid, SIGKILL), 0);
    QVERIFY(first.Wait() != -1);

    DirectHelper third(kFake, fixture.Environment());
    QCOMPARE(third.Receive(ports::kHelloSize), kReadyHello);
  }

  // What another user (nobody) can do to look like a helper holding the
  // chip, or to take its lock: bind the abstract names that helpers once
  // held (the fixed one and those of the per-helper scheme, its own pid in
  // them) under a helper's command name in seccomp strict mode, or open the
  // lock file, which its mode keeps it out of. None of it blocks the helper.
  void nothingOfAnotherUserBlocksTheHelper_data() {
    QTest::addColumn<bool>("names");
    QTest::newRow("abstract names, a helper's name, seccomp strict") << true;
    QTest::newRow("the lock file itself") << false;
  }
  void nothingOfAnotherUserBlocksTheHelper() {
    QFETCH(bool, names);
    if (geteuid() != 0) QSKIP("needs root, to act as another user");
    const SharedFixture fixture(0640);
    const std::string lock = fixture.lock.toStdString();
    const std::string prefixes[] = {"hevik-ports-sis5595", "hevik-ports-fake-" + std::to_string(getpid())};
    int report[2], hold[2];
    QCOMPARE(pipe2(report, O_CLOEXEC), 0);
    QCOMPARE(pipe2(hold, O_CLOEXEC), 0);
    const pid_t squatter = fork();
    if (squatter == 0) {
      close(report[0]);
      close(hold[1]);
      if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
        _exit(1);
      char said[16] = "bound";
      if (names) {
        const std::string own = std::to_string(getpid());
        for (const std::string& prefix : prefixes)
          for (const std::string& name : {prefix, prefix + "." + own + ".0"}) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&address),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0)
              _exit(2);
          }
        if (prctl(PR_SET_NAME, "hevik-ports-fake", 0, 0, 0) != 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT, 0, 0, 0) != 0)
          _exit(3);
      } else {
        const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        std::snprintf(said, sizeof said, "%s", fd < 0 ? strerrorname_np(errno) : flock(fd, LOCK_EX) ? "no lock" : "locked");
      }
      // Only read, write and exit from here on (seccomp strict mode).
      if (write(report[1], said, std::strlen(said)) <= 0) syscall(SYS_exit, 4);
      char byte;
      while (read(hold[0], &byte, 1) > 0) {  // until this test ends it
      }
      syscall(SYS_exit, 0);
    }
    close(report[1]);
    close(hold[0]);
    char said[16] = {};
    const bool reported = read(report[0], said, sizeof said - 1) > 0;
    close(report[0]);
    const auto stop = qScopeGuard([&] {
      close(hold[1]);
      kill(squatter, SIGKILL);
      waitpid(squatter, nullptr, 0);
    });
    QVERIFY2(reported, "nobody's process did not get as far as reporting");
    QCOMPARE(QString(said), QString(names ? "bound" : "EACCES"));
    DirectHelper helper(kFake, fixture.Environment());
    QCOMPARE(helper.Receive(ports::kHelloSize), kReadyHello);
    QCOMPARE(write(helper.fd, "B", 1), ssize_t(1));
    QCOMPARE(helper.Receive(ports::kBurstReplySize).size(), ports::kBurstReplySize);
  }

  // Without a lock file it can take, the helper refuses with the lock's
  // stage and the reason, and ends with kExitChipInUse: it never reads the
  // chip unlocked.
  void helperRefusesWithoutItsLockFile_data() {
    QTest::addColumn<QString>("lock");  // "missing", "symlink", "folder", or "0600" for root's file run as nobody
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << "missing" << ENOENT;
    QTest::newRow("a symbolic link to a file it could open") << "symlink" << ELOOP;
    QTest::newRow("a folder") << "folder" << EINVAL;
    QTest::newRow("a file its user cannot open") << "0600" << EACCES;
  }
  void helperRefusesWithoutItsLockFile() {
    QFETCH(QString, lock);
    QFETCH(int, error);
    const As as = lock == "0600" ? As::Nobody : As::Me;
    if (as == As::Nobody && geteuid() != 0) QSKIP("needs root, to start a helper as nobody");
    SharedFixture fixture(lock == "0600" ? 0600 : 0644);
    const std::string path = fixture.lock.toStdString(), other = path + ".elsewhere";
    if (lock != "0600") QCOMPARE(unlink(path.c_str()), 0);
    if (lock == "symlink") {
      std::ofstream(other).flush();
      QCOMPARE(symlink(other.c_str(), path.c_str()), 0);
    }
    if (lock == "folder") QCOMPARE(mkdir(path.c_str(), 0755), 0);
    DirectHelper helper(kFake, fixture.Environment(), as);
    QCOMPARE(helper.Receive(ports::kHelloSize), HelloBytes(ports::kRefused, privilege::kStageChipLock, error));
    const int ws = helper.Wait();
    QVERIFY2(WIFEXITED(ws), "the helper did not end by itself");
    QCOMPARE(WEXITSTATUS(ws), ports::kExitChipInUse);
  }

  // Installed set-group-id to a group of its own, the helper opens the lock
  // file (root:group, 0640) through that group and then gives the group up
  // for good; the same helper without the group cannot open it, and a
  // second helper with it finds the first holding the lock. All run as
  // nobody, the group being one nobody is not in.
  void onlyTheHelpersGroupOpensTheLock() {
    if (geteuid() != 0) QSKIP("needs root, to install a set-group-id helper");
    const gid_t group = 3;  // "sys" on Debian; any group that nobody is not in
    SharedFixture fixture(0640);
    const std::string lock = fixture.lock.toStdString();
    QCOMPARE(chown(lock.c_str(), 0, group), 0);
    const std::string setgid = fixture.dir.path().toStdString() + "/hevik-ports-fake";
    QVERIFY(QFile::copy(kFake, QString::fromStdString(setgid)));
    QCOMPARE(chown(setgid.c_str(), 0, group), 0);
    QCOMPARE(chmod(setgid.c_str(), 02755), 0);

    DirectHelper first(setgid.c_str(), fixture.Environment(), As::Nobody);
    QCOMPARE(first.Receive(ports::kHelloSize), kReadyHello);
    QCOMPARE(StatusField(first.pid, "Gid").simplified(), QString("65534 65534 65534 65534"));
    QCOMPARE(StatusField(first.pid, "Uid").simplified(), QString("65534 65534 65534 65534"));

    DirectHelper withoutGroup(kFake, fixture.Environment(), As::Nobody);
    QCOMPARE(withoutGroup.Receive(ports::kHelloSize), HelloBytes(ports::kRefused, privilege::kStageChipLock, EACCES));
    DirectHelper second(setgid.c_str(), fixture.Environment(), As::Nobody);
    QCOMPARE(second.Receive(ports::kHelloSize), HelloBytes(ports::kRefused, privilege::kStageChipHeld, first.pid));

    QCOMPARE(write(first.fd, "B", 1), ssize_t(1));
    QCOMPARE(first.Receive(ports::kBurstReplySize).size(), ports::kBurstReplySize);
  }

  // A helper that dies is noticed at the next exchange: the last good burst
  // is served and marked stale. After the restart interval a new helper
  // serves fresh bytes; a start write that did not get through goes first.
  void aDeadHelperIsReplacedAfterTheInterval_data() {
    QTest::addColumn<int>("burstsBeforeKill");
    QTest::newRow("killed after two bursts") << 2;
    QTest::newRow("killed before the start write") << 0;
  }
  void aDeadHelperIsReplacedAfterTheInterval() {
    QFETCH(int, burstsBeforeKill);
    StderrCapture log;
    FakeClock clock;
    clock.stepEvery = 2;
    clock.Install();
    constexpr auto kRestart = 300ms;
    sensor::HelperChip io(kFake, Generous(kRestart));
    QVERIFY2(io.StartResult().Ready(), io.StartResult().problem.c_str());
    sensor::Burst lastGood;
    lastGood.fill(0xFF);  // nothing read yet: the bus floats high
    for (int k = 0; k < burstsBeforeKill; ++k) lastGood = io.Read();

    const pid_t first = io.HelperPidForTest();
    QCOMPARE(kill(first, SIGKILL), 0);
    // Once it has ended (left unreaped), its end of the socket is closed: the
    // next request fails with EPIPE, which must raise no SIGPIPE here.
    siginfo_t ended{};
    QCOMPARE(waitid(P_PID, static_cast<id_t>(first), &ended, WEXITED | WNOWAIT), 0);
    QCOMPARE(io.Read(), lastGood);
    const auto noticedAt = std::chrono::steady_clock::now();
    QVERIFY(io.Stale());
    QCOMPARE(io.HelperPidForTest(), pid_t{-1});
    QVERIFY(!Alive(first));  // reaped, not left a zombie
    QVERIFY(io.Started());

    std::this_thread::sleep_until(noticedAt + kRestart + 50ms);
    const size_t before = log.Text().size();
    const sensor::Burst fresh = io.Read();
    QVERIFY(!io.Stale());
    QVERIFY(io.HelperPidForTest() > 0 && io.HelperPidForTest() != first);
    const QStringList expected = (burstsBeforeKill == 0 ? StartLines() : QStringList()) + BurstLines(fresh);
    QCOMPARE(Traffic(log.Text(), before), expected);
    QVERIFY(fresh != lastGood);
    QCOMPARE(QString::fromStdString(log.Text()).count("cannot read the port helper"), 1);
    QCOMPARE(QString::fromStdString(log.Text()).count("the port helper reads again"), 1);
  }

  // A stopped helper costs one exchange deadline, then is killed and reaped.
  void aStoppedHelperCostsOneDeadline() {
    StderrCapture log;
    sensor::HelperChip io(kFake, {50ms, 5000ms, 0ms}, sensor::Monitor::Running);
    QVERIFY2(io.StartResult().Ready(), io.StartResult().problem.c_str());
    sensor::Burst good = io.Read();
    for (int k = 0; k < 20 && io.Stale(); ++k) good = io.Read();  // a loaded machine may miss 50 ms
    QVERIFY(!io.Stale());
    const pid_t pid = io.HelperPidForTest();
    QCOMPARE(kill(pid, SIGSTOP), 0);
    const auto t0 = std::chrono::steady_clock::now();
    QCOMPARE(io.Read(), good);
    const auto took = std::chrono::steady_clock::now() - t0;
    QVERIFY2(took < 200ms, qPrintable(QString("the burst took %1 ms").arg((took / 1us) / 1000.0)));
    QVERIFY(io.Stale());
    QVERIFY(!Alive(pid));
    QVERIFY(QString::fromStdString(log.Text()).contains("did not answer within 50 ms"));
  }

  // A reply of the wrong length is a failure, bounded by the exchange
  // deadline: the helper is killed and the last good burst stays, marked
  // stale, instead of a burst read shifted by the surplus byte (or a wait
  // for the missing one).
  void aReplyOfTheWrongLengthIsAFailure_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("says");
    QTest::newRow("eleven bytes") << R"(\021\022\023\024\025\026\027\030\031\032\033)"
                                  << "answered with more than the 10 bytes of its reply";
    QTest::newRow("nine bytes, then silence") << R"(\021\022\023\024\025\026\027\030\031)"
                                              << "did not answer within 1000 ms";
  }
  void aReplyOfTheWrongLengthIsAFailure() {
    QFETCH(QString, reply);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/hevik-ports";
    std::ofstream(path) << BadSecondReply(reply);
    chmod(path.c_str(), 0755);
    StderrCapture log;
    sensor::HelperChip io(path, {1000ms, 5000ms, 1000ms}, sensor::Monitor::Running);
    QVERIFY2(io.StartResult().Ready(), io.StartResult().problem.c_str());
    const sensor::Burst good = io.Read();
    QVERIFY(!io.Stale());
    QCOMPARE(good, (sensor::Burst{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const pid_t pid = io.HelperPidForTest();

    const auto t0 = std::chrono::steady_clock::now();
    QCOMPARE(io.Read(), good);
    const auto took = std::chrono::steady_clock::now() - t0;
    QVERIFY2(took < 2s, qPrintable(QString("the burst took %1 ms").arg(took / 1ms)));
    QVERIFY(io.Stale());
    QCOMPARE(io.HelperPidForTest(), pid_t{-1});
    QVERIFY(!Alive(pid));
    QVERIFY2(QString::fromStdString(log.Text()).contains(says), log.Text().c_str());
  }

  // How the first start went, for the refusal text. The stand-in helpers are
  // scripts that write a given hello to fd 0.
  void startResultSaysWhatWentWrong_data() {
    QTest::addColumn<QString>("script");  // empty: no file at all; "-": a file that is not executable
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("says");
    using O = sensor::HelperStart::Outcome;
    QTest::newRow("missing") << "" << int(O::Missing) << ENOENT << "is missing";
    QTest::newRow("not executable") << "-" << int(O::Failed) << EACCES << "cannot start";
    QTest::newRow("ends without a hello") << "exit 0" << int(O::Failed) << 0 << "ended without saying it was ready";
    QTest::newRow("stays silent") << "exec /bin/sleep 10" << int(O::Failed) << 0
                                  << "did not say it was ready within 300 ms";
    QTest::newRow("refused the ports") << R"(printf 'Ep\001\000\000\000' >&0)" << int(O::NoPortRight) << EPERM
                                       << "lacks the cap_sys_rawio capability";
    QTest::newRow("no port instructions") << R"(printf 'Ep\046\000\000\000' >&0)" << int(O::NoPortRight) << ENOSYS
                                          << "needs an x86 processor";
    QTest::newRow("kept a capability") << R"(printf 'Ec\000\000\000\000' >&0)" << int(O::NotLockedDown) << 0
                                       << "failed while giving up its capabilities";
    QTest::newRow("no seccomp") << R"(printf 'Es\026\000\000\000' >&0)" << int(O::NotLockedDown) << EINVAL
                                << "failed while entering seccomp strict mode";
    QTest::newRow("the driver loaded") << R"(printf 'Em\000\000\000\000' >&0)" << int(O::ChipInUse) << 0
                                       << "found the kernel's sis5595 driver loaded";
    QTest::newRow("the driver's hwmon device") << R"(printf 'Eh\000\000\000\000' >&0)" << int(O::ChipInUse) << 0
                                               << "found the hwmon device of the kernel's sis5595 driver";
    QTest::newRow("another helper on the chip") << R"(printf 'Ek\322\004\000\000' >&0)" << int(O::ChipInUse)
                                                << 1234 << "found another port helper, pid 1234, reading the chip";
    QTest::newRow("a holder it cannot name") << R"(printf 'Ek\000\000\000\000' >&0)" << int(O::ChipInUse) << 0
                                             << "found another port helper reading the chip";
    QTest::newRow("its lock not taken") << R"(printf 'El\001\000\000\000' >&0)" << int(O::ChipInUse) << EPERM
                                        << "failed while taking its lock on the chip";
    QTest::newRow("unknown hello") << R"(printf 'Hello!' >&0)" << int(O::Failed) << 0 << "does not know";
  }
  void startResultSaysWhatWentWrong() {
    QFETCH(QString, script);
    QFETCH(int, outcome);
    QFETCH(int, error);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/hevik-ports";
    if (!script.isEmpty()) {
      std::ofstream(path) << "#!/bin/sh\n" << (script == "-" ? "" : script.toStdString()) << "\n";
      chmod(path.c_str(), script == "-" ? 0644 : 0755);
    }
    sensor::HelperChip io(path, {50ms, 300ms, 1000ms}, sensor::Monitor::Running);
    const sensor::HelperStart& start = io.StartResult();
    QCOMPARE(int(start.outcome), outcome);
    QCOMPARE(start.error, error);
    QVERIFY2(QString::fromStdString(start.problem).contains(says), start.problem.c_str());
    QVERIFY(QString::fromStdString(start.problem).contains(QString::fromStdString(path)));
    QCOMPARE(io.HelperPidForTest(), pid_t{-1});
    // Nothing is read from a helper that never got ready.
    StderrCapture log;
    sensor::Burst floating;
    floating.fill(0xFF);
    QCOMPARE(io.Read(), floating);
    QVERIFY(io.Stale());
  }

  void helperIsFoundBesideTheProgramElseInstalled_data() {
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("underPrefix");
    QTest::addColumn<bool>("bareName");
    QTest::newRow("beside the program") << true << false << false;
    QTest::newRow("under the program's own prefix") << false << true << false;
    QTest::newRow("not beside it") << false << false << false;
    QTest::newRow("a program name without a directory") << false << false << true;
  }
  void helperIsFoundBesideTheProgramElseInstalled() {
    QFETCH(bool, beside);
    QFETCH(bool, underPrefix);
    QFETCH(bool, bareName);
    QTemporaryDir dir;
    const std::string bin = dir.path().toStdString() + "/bin";
    QDir().mkpath(QString::fromStdString(bin));
    const std::string exe = bareName ? "Hevik" : bin + "/Hevik";
    if (beside) std::ofstream(bin + "/hevik-ports") << "";
    const std::string prefixed = dir.path().toStdString() + "/libexec/hevik/hevik-ports";
    if (underPrefix) {
      QDir().mkpath(dir.path() + "/libexec/hevik");
      std::ofstream(prefixed) << "";
    }
    const std::string found = sensor::DefaultHelperPath(exe);
    if (beside) {
      QCOMPARE(QString::fromStdString(found), QString::fromStdString(bin + "/hevik-ports"));
    } else if (underPrefix) {
      QCOMPARE(QString::fromStdString(found), QString::fromStdString(bin + "/../libexec/hevik/hevik-ports"));
    } else {
      QVERIFY2(found.front() == '/' && QString::fromStdString(found).endsWith("/hevik/hevik-ports"), found.c_str());
      QVERIFY(!QString::fromStdString(found).startsWith(dir.path()));
    }
  }

  // The program's own drop, in a child process so that this one keeps its
  // privileges. Afterwards nothing is held; no_new_privs is set wherever
  // something was held, and the bounding set is emptied only where
  // CAP_SETPCAP allowed it. A start that held nothing is left as it was, so
  // that it can still start a port helper with its file capability.
  void programGivesUpEverything_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("needsRoot");
    QTest::addColumn<bool>("had");
    QTest::addColumn<bool>("boundingEmptied");
    QTest::newRow("every capability") << "all" << true << true << true;
    QTest::newRow("capabilities without CAP_SETPCAP") << "nosetpcap" << true << true << false;
    QTest::newRow("set-user-id and set-group-id root, run by nobody") << "setid" << true << true << true;
    QTest::newRow("no capability") << "none" << false << false << false;
  }
  void programGivesUpEverything() {
    QFETCH(QString, start);
    QFETCH(bool, needsRoot);
    QFETCH(bool, had);
    QFETCH(bool, boundingEmptied);
    CapSets mine;
    QVERIFY(mine.Read());
    if (needsRoot && (geteuid() != 0 || !mine.Has(CAP_SETPCAP) || !mine.Has(CAP_SETUID)))
      QSKIP("needs root with CAP_SETPCAP and CAP_SETUID");
    if (!needsRoot && StatusField(getpid(), "CapBnd") == "0000000000000000")
      QSKIP("this process's bounding set is empty already");

    int out[2];
    QCOMPARE(pipe2(out, O_CLOEXEC), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      CapSets c;
      c.Read();
      if (start == "nosetpcap") {
        c.Remove(CAP_SETPCAP);
        c.Write();
      } else if (start == "none") {
        c = CapSets{};
        c.Write();
      } else if (start == "setid") {
        setresgid(65534, 0, 0);
        setresuid(65534, 0, 0);
      }
      const sensor::PrivilegeDrop r = sensor::DropAllPrivileges();
      std::string report = (r.ok ? "ok\n" : "failed " + r.failed + "\n") + (r.hadCapabilities ? "had\n" : "none\n");
      for (const char* f : {"CapInh", "CapPrm", "CapEff", "CapAmb", "CapBnd", "NoNewPrivs", "Uid", "Gid"})
        report += std::string(f) + " " + StatusField(getpid(), f).simplified().toStdString() + "\n";
      (void)!write(out[1], report.data(), report.size());
      _exit(0);
    }
    close(out[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    close(out[0]);
    waitpid(child, nullptr, 0);
    const QStringList lines = QString::fromStdString(report).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 10, report.c_str());
    QCOMPARE(lines[0], QString("ok"));
    QCOMPARE(lines[1], QString(had ? "had" : "none"));
    for (int k = 2; k <= 5; ++k) QVERIFY2(lines[k].endsWith(" 0000000000000000"), qPrintable(lines[k]));
    QCOMPARE(lines[6] == "CapBnd 0000000000000000", boundingEmptied);
    QCOMPARE(lines[7], QString(start == "none" ? "NoNewPrivs 0" : "NoNewPrivs 1"));
    if (start == "setid") {
      QCOMPARE(lines[8], QString("Uid 65534 65534 65534 65534"));
      QCOMPARE(lines[9], QString("Gid 65534 65534 65534 65534"));
    }
  }
};

QTEST_GUILESS_MAIN(TestHelper)
#include "test_helper.moc"
