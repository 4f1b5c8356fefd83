// Unattended watching: the CSV log's rows and file handling, the limits
// reader, the alarm rule, the alarm program and the notifications (against a
// notification service of the test's own on a private session bus).
// Covers: watch/CsvLog.cpp, watch/Limits.cpp, watch/IniLines.cpp,
// watch/AlarmRule.h, watch/AlarmProgram.cpp, watch/Notifier.cpp,
// watch/Watcher.cpp, and the quoting of sensor/QuotedText.h that its messages use.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture/Fixture.h"
#include "watch/AlarmProgram.h"
#include "watch/CsvLog.h"
#include "watch/Limits.h"
#include "watch/Notifier.h"
#include "watch/Watcher.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A row's three parts: when, the sample, the alarms.
struct Row {
  watch::LogStamp when;
  sensor::Sample sample;
  std::string alarms;
};

Row MakeRow(double elapsed, std::array<int, 4> counts, int t, std::string alarms = {}) {
  Row r;
  r.when.seconds = 1797380102;  // 2026-12-16T00:15:02Z
  r.when.milliseconds = 123;
  r.when.utcOffsetSeconds = 9 * 3600;
  r.when.elapsed = elapsed;
  r.sample.source = "driver";
  for (int c = 0; c < 4; ++c) {
    r.sample.readings[static_cast<size_t>(c)] = counts[static_cast<size_t>(c)] * (c == 2 ? 4.0 / 149.0 : c == 3 ? 0.064 : 0.016);
    r.sample.counts[static_cast<size_t>(c)] = static_cast<std::int16_t>(counts[static_cast<size_t>(c)]);
  }
  r.sample.readings[4] = (8792 + 140.0 * t) * (1.0 / 168.7);
  r.sample.counts[7] = static_cast<std::int16_t>(t & 0xFF);
  r.alarms = std::move(alarms);
  return r;
}

void Write(watch::CsvLog& log, const Row& r) { log.Write(r.when, r.sample, r.alarms); }

// An alarm program that appends "channel value event" to record.txt for each
// run. A run given the value "hold" waits until the file release exists;
// "hang" waits on a child for 30 s, and "deaf" does too, ignoring SIGTERM:
// these two write their own pid and the child's to pids.
struct AlarmScript {
  QTemporaryDir dir;
  std::string program = dir.path().toStdString() + "/alarm.sh";
  std::string record = dir.path().toStdString() + "/record.txt";
  std::string release = dir.path().toStdString() + "/release";
  std::string pids = dir.path().toStdString() + "/pids";
  AlarmScript() {
    std::ofstream(program) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\necho \"$1 $2 $5\" >> record.txt\n"
                              "case \"$2\" in\n  hold) while [ ! -e release ]; do sleep 0.05; done ;;\n"
                              "  deaf) trap '' TERM ;;\nesac\n"
                              "case \"$2\" in\n  hang|deaf) sleep 30 & echo \"$$ $!\" > pids; wait ;;\nesac\n";
    chmod(program.c_str(), 0700);
  }
};

// This process's standard error goes to a file while one of these lives.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) : m_saved(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrToFile() {
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
  }

 private:
  int m_saved;
};

// A process that has ended: gone, or a zombie that nobody has reaped yet.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && line.compare(paren, 3, ") Z") == 0;
}

}  // namespace

// A notification service that holds every Notify call unanswered until
// AnswerHeld(), and records each as "summary#replaces_id".
class FakeNotifications : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit FakeNotifications(QDBusConnection bus) : m_bus(std::move(bus)) {}
  QStringList calls;
  void AnswerHeld(uint id) {
    for (const QDBusMessage& call : m_held) m_bus.send(call.createReply(QVariant::fromValue(id)));
    m_held.clear();
  }

 public slots:
  uint Notify(const QString&, uint replacesId, const QString&, const QString& summary, const QString&, const QStringList&,
              const QVariantMap&, int) {
    calls << summary + "#" + QString::number(replacesId);
    setDelayedReply(true);
    m_held << message();
    return 0;
  }

 private:
  QDBusConnection m_bus;
  QList<QDBusMessage> m_held;
};

class TestWatch : public QObject {
  Q_OBJECT

  QTemporaryDir m_busDir;
  pid_t m_bus = -1;
  QString m_busAddress;

 private slots:
  // A private session bus that starts no service of its own: no notification
  // of these tests reaches a desktop.
  void initTestCase() {
    const QString config = m_busDir.filePath("bus.conf");
    std::ofstream(config.toStdString())
        << "<busconfig><type>session</type><listen>unix:dir=" << m_busDir.path().toStdString() << "</listen>"
        << "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        << "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    // Started with posix_spawn rather than QProcess, whose Qt 5 start fails
    // under qemu-user and leaves no pid that could be signalled safely.
    int out[2];
    QVERIFY(pipe2(out, O_CLOEXEC) == 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string configArg = "--config-file=" + config.toStdString();
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address"), nullptr};
    const int spawned = posix_spawnp(&m_bus, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QVERIFY2(spawned == 0 && m_bus > 0, "dbus-daemon starts");
    std::string address;
    char ch;
    while (address.size() < 4096 && ::read(out[0], &ch, 1) == 1 && ch != '\n') address += ch;  // ends with the daemon
    ::close(out[0]);
    QVERIFY2(!address.empty(), "dbus-daemon prints its address");
    m_busAddress = QString::fromStdString(address).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
  }
  void cleanupTestCase() {
    if (m_bus <= 0) return;
    ::kill(m_bus, SIGKILL);
    ::waitpid(m_bus, nullptr, 0);
  }

  void rowsAreExact_data() {
    QTest::addColumn<int>("offsetMinutes");
    QTest::addColumn<QString>("alarms");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QString>("line");
    QTest::newRow("east of UTC, no alarm")
        << 540 << ""
        << false << "2026-12-16T09:15:02.123+09:00,61.004000,driver,2.0000,3.2960,4.9933,12.0320,50.4564,125,206,186,188,-2,,0\n";
    QTest::newRow("west of UTC, two alarms")
        << -270 << "p5;temp"
        << false << "2026-12-15T19:45:02.123-04:30,61.004000,driver,2.0000,3.2960,4.9933,12.0320,50.4564,125,206,186,188,-2,p5;temp,0\n";
    QTest::newRow("stale")
        << 540 << "source"
        << true << "2026-12-16T09:15:02.123+09:00,61.004000,driver,2.0000,3.2960,4.9933,12.0320,50.4564,125,206,186,188,-2,source,1\n";
  }
  void rowsAreExact() {
    QFETCH(int, offsetMinutes);
    QFETCH(QString, alarms);
    QFETCH(bool, stale);
    QFETCH(QString, line);
    Row r = MakeRow(61.004, {125, 206, 186, 188}, -2, alarms.toStdString());
    r.sample.stale = stale;
    r.when.utcOffsetSeconds = offsetMinutes * 60L;
    QCOMPARE(QString::fromStdString(watch::FormatRow(r.when, r.sample, r.alarms)), line);
  }

  void headerOnceAcrossRunsAppendingToOneFile() {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/log.csv";
    std::string error;
    for (int run = 0; run < 2; ++run) {
      auto log = watch::CsvLog::Open(path, error);
      QVERIFY2(log, error.c_str());
      Write(*log, MakeRow(run, {1, 2, 3, 4}, 0));
    }
    const std::string text = Slurp(path);
    QCOMPARE(std::count(text.begin(), text.end(), '\n'), 3L);
    QVERIFY(text.rfind(watch::LogHeader(), 0) == 0);
    QCOMPARE(text.find("time,", 1), std::string::npos);
  }

  void aSymbolicLinkIsNeverFollowed() {
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/target", link = dir.path().toStdString() + "/log.csv";
    QVERIFY(symlink(target.c_str(), link.c_str()) == 0);
    std::string error;
    QVERIFY(!watch::CsvLog::Open(link, error));
    QVERIFY2(error.find("symbolic link") != std::string::npos, error.c_str());
    QVERIFY(access(target.c_str(), F_OK) != 0);
  }

  void aFullDiskEndsLoggingWithOneWarning() {
    std::string error;
    auto log = watch::CsvLog::Open("/dev/full", error);
    QVERIFY2(log, error.c_str());
    for (int i = 0; i < 5; ++i) Write(*log, MakeRow(i, {1, 2, 3, 4}, 0));
    QVERIFY(log->Failed());
    QCOMPARE(log->Rows(), 0LL);  // the warning itself is one line on stderr, checked by the desktop test
  }

  // What lands in the file when the file is moved, emptied, cut or left
  // half-written: only whole rows, each file starting with the header.
  void theFileHoldsWholeRowsThroughRotationAndCutRows_data() {
    QTest::addColumn<QString>("between");  // done to the log between two rows
    QTest::addColumn<QString>("atPath");   // the file at the path afterwards: H header, R row
    QTest::addColumn<QString>("moved");    // the renamed file, if any
    QTest::newRow("nothing") << "" << "HRR" << "";
    QTest::newRow("renamed (rotation)") << "rename" << "HR" << "HR";
    QTest::newRow("removed") << "remove" << "HR" << "";
    QTest::newRow("copied and truncated") << "truncate" << "HR" << "";
  }
  void theFileHoldsWholeRowsThroughRotationAndCutRows() {
    QFETCH(QString, between);
    QFETCH(QString, atPath);
    QFETCH(QString, moved);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/log.csv", old = path + ".1";
    std::string error;
    auto log = watch::CsvLog::Open(path, error);
    QVERIFY2(log, error.c_str());
    Write(*log, MakeRow(1, {1, 2, 3, 4}, 0));
    if (between == "rename") QVERIFY(rename(path.c_str(), old.c_str()) == 0);
    if (between == "remove") QVERIFY(unlink(path.c_str()) == 0);
    if (between == "truncate") QVERIFY(truncate(path.c_str(), 0) == 0);
    Write(*log, MakeRow(2, {1, 2, 3, 4}, 0));
    const auto shape = [](const std::string& text) {
      QString s;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) s += line + "\n" == watch::LogHeader() ? 'H' : 'R';
      return s;
    };
    QCOMPARE(shape(Slurp(path)), atPath);
    QCOMPARE(shape(Slurp(old)), moved);
    QVERIFY(!log->Failed());
  }

  // A row cut short (here by the file-size limit, as by a full disk) is taken
  // back; a file left ending mid-row by someone else gets a line break
  // before the next run's first row.
  void aCutRowIsTakenBackAndAnAppendStartsOnANewLine() {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/log.csv";
    const std::string row = watch::FormatRow(MakeRow(1, {1, 2, 3, 4}, 0).when, MakeRow(1, {1, 2, 3, 4}, 0).sample, "");
    {
      fixture::StderrCapture err;
      std::string error;
      auto log = watch::CsvLog::Open(path, error);
      QVERIFY2(log, error.c_str());
      struct rlimit saved {};
      getrlimit(RLIMIT_FSIZE, &saved);
      struct rlimit small = saved;
      small.rlim_cur = watch::LogHeader().size() + row.size() + row.size() / 2;
      std::signal(SIGXFSZ, SIG_IGN);
      setrlimit(RLIMIT_FSIZE, &small);
      for (int i = 0; i < 3; ++i) Write(*log, MakeRow(1, {1, 2, 3, 4}, 0));
      setrlimit(RLIMIT_FSIZE, &saved);
      QVERIFY(log->Failed());
      QCOMPARE(log->Rows(), 1LL);
      QCOMPARE(QString::fromStdString(err.Text()).count("cannot write to the log"), 1);
    }
    QCOMPARE(Slurp(path), watch::LogHeader() + row);

    std::ofstream(path, std::ios::app) << "2026-12-16T09:15:02.123+09:00,61.0";  // a row cut by another program
    std::string error;
    auto log = watch::CsvLog::Open(path, error);
    QVERIFY2(log, error.c_str());
    Write(*log, MakeRow(1, {1, 2, 3, 4}, 0));
    QCOMPARE(Slurp(path), watch::LogHeader() + row + "2026-12-16T09:15:02.123+09:00,61.0\n" + row);
  }

  // A pipe's reader never holds the monitor: one that stalls costs rows,
  // counted, never a blocked write or a torn row; one that goes away ends the
  // logging with one warning instead of the process; a FIFO nobody reads is
  // refused at once.
  void aPipesReaderNeverHoldsTheMonitor() {
    QTemporaryDir dir;
    const std::string fifo = dir.path().toStdString() + "/fifo";
    QVERIFY(mkfifo(fifo.c_str(), 0600) == 0);
    std::string error;
    QVERIFY(!watch::CsvLog::Open(fifo, error));
    QVERIFY2(error.find("no program reads") != std::string::npos, error.c_str());

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    fixture::StderrCapture err;
    auto log = watch::CsvLog::Open(fifo, error);
    QVERIFY2(log, error.c_str());
    const int rowsTried = 20000;  // some 2.4 MB: far more than the pipe and the buffer hold
    for (int i = 0; i < rowsTried; ++i) Write(*log, MakeRow(i, {1, 2, 3, 4}, 0));
    QVERIFY(log->Dropped() > 0);
    QVERIFY(!log->Failed());
    QCOMPARE(QString::fromStdString(err.Text()).count("does not keep up"), 1);

    // What the reader finds: the header and whole rows only.
    std::string got;
    char buf[65536];
    for (int round = 0; round < 3; ++round) {  // room again: what waited goes out, then new rows
      for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
      Write(*log, MakeRow(round, {1, 2, 3, 4}, 0));
    }
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    QVERIFY(got.rfind(watch::LogHeader(), 0) == 0);
    QCOMPARE(got.back(), '\n');
    QCOMPARE(static_cast<long long>(std::count(got.begin(), got.end(), '\n')) - 1, log->Rows());
    QCOMPARE(log->Rows() + log->Dropped(), rowsTried + 3LL);
    QCOMPARE(QString::fromStdString(err.Text()).count("keeps up again"), 1);
    std::istringstream in(got);
    for (std::string line; std::getline(in, line);) QCOMPARE(std::count(line.begin(), line.end(), ','), 14L);

    ::close(reader);  // the reader goes away
    for (int i = 0; i < 3; ++i) Write(*log, MakeRow(i, {1, 2, 3, 4}, 0));
    QVERIFY(log->Failed());
    QCOMPARE(QString::fromStdString(err.Text()).count("its reader has closed it"), 1);
  }

  // Stale samples repeat the last good readings: they are logged as stale,
  // judge no channel, and put the source itself in alarm until fresh ones
  // come.
  void staleSamplesAreMarkedAndJudgeNothing() {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/log.csv";
    std::string error;
    watch::Limits limits;
    limits[2] = watch::Band{4.75, 5.25};
    fixture::StderrCapture err;
    watch::Watcher watcher(watch::CsvLog::Open(path, error), limits, {});
    sensor::Sample inside, outside, staleOutside;
    inside.readings = {2, 3.3, 5.0, 12, 50};
    outside.readings = staleOutside.readings = {2, 3.3, 4.5, 12, 50};
    staleOutside.stale = true;
    for (const sensor::Sample* s : {&inside, &staleOutside, &staleOutside, &inside, &outside})
      watcher.OnCommittedSample(*s);
    QString columns;  // each row's last two columns
    std::istringstream in(Slurp(path));
    std::string line;
    std::getline(in, line);
    QVERIFY(line.size() > 6 && line.compare(line.size() - 13, 13, ",alarms,stale") == 0);
    while (std::getline(in, line)) {
      const size_t stale = line.rfind(','), alarms = line.rfind(',', stale - 1);
      columns += QString::fromStdString(line.substr(alarms + 1)) + " ";
    }
    QCOMPARE(columns, QString(",0 source,1 source,1 ,0 p5,0 "));
    const QString text = QString::fromStdString(err.Text());
    QCOMPARE(text.count("source lost"), 1);
    QCOMPARE(text.count("source back"), 1);
    QCOMPARE(text.count("p5 left its band"), 1);  // at the fresh sample outside, not at the stale ones
  }

  void limitsFiles_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("result");  // the bands as "c:low:high" or the start of the error
    QTest::newRow("bands") << "[p5]\nlow=4.75\nhigh=5.25\n[temp]\nhigh=60\n" << "2:4.75:5.25 4::60";
    QTest::newRow("comments and blanks") << "; example\n[vcore]\n# core\nlow = 1.5\n" << "0:1.5:";
    QTest::newRow("quotes, comments after a value, CRLF")
        << "\xEF\xBB\xBF[p5] ; five\r\nlow=\"4.75\" ; lower\r\n  high = 5.25;upper\r\n" << "2:4.75:5.25";
    QTest::newRow("empty file") << "" << "";
    QTest::newRow("a group without keys watches nothing") << "[p5]\n[temp]\nhigh=60" << "4::60";
    QTest::newRow("unknown group") << "[fan1]\nlow=1\n" << ", line 1: unknown group \"fan1\"";
    QTest::newRow("unknown key") << "[vio]\nlimit=3\n" << ", line 2: [vio] unknown key \"limit\"";
    QTest::newRow("a key outside a group") << "low=3\n" << ", line 1: the key \"low\" stands outside a group";
    QTest::newRow("not key=value") << "[p5]\nlow=4\nhigh 10\n" << ", line 3: \"high 10\" is not a [group], a key=value";
    QTest::newRow("an unclosed group") << "[p5\nlow=4\n" << ", line 1: \"[p5\" is not a [group]";
    QTest::newRow("a key given twice") << "[p5]\nlow=4\n\nlow=4.5\n" << ", line 4: [p5] low: given twice (first on line 2)";
    QTest::newRow("a group given twice")
        << "[p5]\nlow=4\n[temp]\nhigh=60\n[p5]\nhigh=6\n" << ", line 5: the group [p5] is given twice (first on line 1)";
    QTest::newRow("not a number") << "[p12]\nhigh=twelve\n" << ", line 2: [p12] high: \"twelve\" is not a finite number";
    QTest::newRow("no number") << "[p12]\nhigh=\n" << "[p12] high: \"\" is not a finite number";
    QTest::newRow("not finite") << "[p12]\nhigh=inf\n" << "[p12] high: \"inf\" is not a finite number";
    QTest::newRow("a decimal comma")
        << "[p12]\nhigh=10,5\n" << "[p12] high: \"10,5\" is not a finite number (the decimal point is '.')";
    QTest::newRow("a long value is cut")
        << "[p12]\nhigh=" + QString(40, '9') + QString(5000, 'x') + "\n"
        << "[p12] high: \"" + QString(40, '9') + "…\" is not a finite number";
    QTest::newRow("low above high") << "[p5]\nlow=5.5\nhigh=5\n" << ", line 2: [p5] low: 5.50 is above high 5.00";
    QTest::newRow("low above high in the third decimal")
        << "[p5]\nlow=4.751\nhigh=4.75\n" << ", line 2: [p5] low: 4.751 is above high 4.750";
    QTest::newRow("too large") << ";" + QString(70000, 'x') + "\n" << ": is larger than 64 KiB";
  }
  void limitsFiles() {
    QFETCH(QString, ini);
    QFETCH(QString, result);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/limits.ini";
    std::ofstream(path) << ini.toStdString();
    std::string error;
    const std::optional<watch::Limits> limits = watch::ReadLimits(path, error);
    if (!limits) {
      QVERIFY2(!result.isEmpty() && QString::fromStdString(error).contains(result), error.c_str());
      QVERIFY2(error.rfind(path, 0) == 0, "the message names the file");
      return;
    }
    QStringList bands;
    for (int c = 0; c < 5; ++c) {
      const auto& b = (*limits)[static_cast<size_t>(c)];
      if (!b) continue;
      bands << QString("%1:%2:%3").arg(c).arg(b->low ? QString::number(*b->low) : "").arg(b->high ? QString::number(*b->high) : "");
    }
    QCOMPARE(bands.join(' '), result);
  }

  // What a limits file says is quoted as the attribute messages quote a
  // file: no escape sequence, control byte or broken UTF-8 of it reaches
  // the terminal, and a long name is cut.
  void limitsMessagesQuoteTheFile_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("says");
    QTest::newRow("a group that clears the screen")
        << QByteArray("[\x1b[2J\x1b[H]\n") << ", line 1: unknown group \"\\x1b[2J\\x1b[H\"";
    QTest::newRow("a key outside a group that sets the title")
        << QByteArray("\x1b]0;owned\x07=1\n") << "the key \"\\x1b]0;owned\\x07\" stands outside";
    QTest::newRow("a key in invalid UTF-8") << QByteArray("[p5]\n\xff\xc3(low=1\n")
                                            << "[p5] unknown key \"\uFFFD\uFFFD(low\"";
    QTest::newRow("a C1 control character") << QByteArray("\xc2\x9b" "2J\n") << "\"\\u009b2J\" is not a [group]";
    QTest::newRow("quotes and backslashes") << QByteArray("[a\"b\\c]\n") << "unknown group \"a\\\"b\\\\c\"";
    QTest::newRow("Japanese passes") << QByteArray("[温度]\n") << "unknown group \"温度\"";
    QTest::newRow("a 60,000-byte group name")
        << "[" + QByteArray(60000, 'g') + "]\n" << "unknown group \"" + QString(40, 'g') + "…\" (the groups";
    QTest::newRow("a 60,000-byte key cut within a character")
        << "[p5]\n" + QByteArray(39, 'k') + QByteArray(20000, '\xe6') + "=1\n"
        << "unknown key \"" + QString(39, 'k') + "\uFFFD…\"";
  }
  void limitsMessagesQuoteTheFile() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/limits.ini";
    std::ofstream(path, std::ios::binary) << ini.toStdString();
    std::string error;
    QVERIFY(!watch::ReadLimits(path, error));
    const QString text = QString::fromStdString(error);
    QVERIFY2(text.contains(says), error.c_str());
    QVERIFY2(text.toUtf8() == QByteArray::fromStdString(error), "the message is not valid UTF-8");
    for (const QChar ch : text)
      QVERIFY2(ch.unicode() >= 0x20 && (ch.unicode() < 0x7F || ch.unicode() >= 0xA0), error.c_str());
    QVERIFY2(error.size() < path.size() + 200, error.c_str());
  }

  // Only a regular file is read, and a FIFO is refused at once, not waited on.
  void limitsFileKinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << "missing" << "cannot be read";
    QTest::newRow("a FIFO") << "fifo" << "is not a regular file";
    QTest::newRow("a folder") << "folder" << "is not a regular file";
  }
  void limitsFileKinds() {
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/limits.ini";
    if (kind == "fifo") QVERIFY(mkfifo(path.c_str(), 0600) == 0);
    if (kind == "folder") QVERIFY(mkdir(path.c_str(), 0700) == 0);
    std::string why;
    QVERIFY(!watch::ReadLimits(path, why));
    QCOMPARE(QString::fromStdString(why), QString::fromStdString(path) + ": " + error);
  }

  // 'o' a sample outside the band, 'i' inside; E enter, L leave, . nothing.
  void alarmRule_data() {
    QTest::addColumn<QString>("samples");
    QTest::addColumn<QString>("events");
    QTest::newRow("never outside") << "iiii" << "....";
    QTest::newRow("enters at the first sample outside") << "io" << ".E";
    QTest::newRow("leaves after three inside") << "oiii" << "E..L";
    QTest::newRow("two inside are not enough") << "oiioiii" << "E.....L";
    QTest::newRow("sitting on a limit cannot flap") << "oioioio" << "E......";
    QTest::newRow("enters again after leaving") << "oiiio" << "E..LE";
  }
  void alarmRule() {
    QFETCH(QString, samples);
    QFETCH(QString, events);
    watch::AlarmRule rule;
    QString got;
    for (QChar s : samples) {
      const auto e = rule.Update(s == 'o');
      got += e == watch::AlarmRule::Event::Enter ? 'E' : e == watch::AlarmRule::Event::Leave ? 'L' : '.';
    }
    QCOMPARE(got, events);
  }

  // The alarm program gets exactly its arguments, as one program: a path
  // with blanks and shell characters runs that file and nothing else. Runs
  // follow each other in the order of the changes, even when the first is
  // the slower one.
  void theAlarmProgramRunsWithoutAShell() {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/a b;$(touch pwned)";
    QVERIFY(mkdir(folder.c_str(), 0700) == 0);
    const std::string program = folder + "/record 'it'.sh", record = dir.path().toStdString() + "/record.txt";
    std::ofstream(program) << "#!/bin/sh\n[ \"$5\" = enter ] && sleep 0.3\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done >> '" << record << "'\necho >> '" << record << "'\n";
    QVERIFY(chmod(program.c_str(), 0700) == 0);
    watch::Limits limits;
    limits[2] = watch::Band{4.75, 5.25};
    watch::Watcher watcher(nullptr, limits, program);
    sensor::Sample inside, outside;
    inside.readings = {2, 3.3, 5.0, 12, 50};
    outside.readings = {2, 3.3, 4.5, 12, 50};
    for (const sensor::Sample* s : {&outside, &inside, &inside, &inside}) watcher.OnCommittedSample(*s);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(Slurp(record)),
                              QString("<p5><4.5><4.75><5.25><enter>\n<p5><5><4.75><5.25><leave>\n"), 5000);
    QVERIFY(access((dir.path().toStdString() + "/pwned").c_str(), F_OK) != 0);
    QVERIFY(access("pwned", F_OK) != 0);
  }

  // A run past its time limit is told to stop, its children with it, with
  // one line on stderr; the next change runs after it.
  void aRunPastItsTimeLimitIsStopped_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("it ends at SIGTERM") << "hang";
    QTest::newRow("it ignores SIGTERM and gets SIGKILL") << "deaf";
  }
  void aRunPastItsTimeLimitIsStopped() {
    QFETCH(QString, how);
    AlarmScript script;
    {
      StderrToFile err(script.dir.path().toStdString() + "/stderr");
      watch::AlarmProgram program(script.program, std::chrono::milliseconds(300));
      program.Run(2, {"p5", how.toStdString(), "", "", "enter"});
      program.Run(2, {"p5", "next", "", "", "leave"});
      QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(Slurp(script.record)),
                                "p5 " + how + " enter\np5 next leave\n", 15000);
    }
    pid_t shell = 0, child = 0;
    std::ifstream(script.pids) >> shell >> child;
    QVERIFY(shell > 0 && child > 0);
    QTRY_VERIFY_WITH_TIMEOUT(Ended(shell) && Ended(child), 5000);
    const QString err = QString::fromStdString(Slurp(script.dir.path().toStdString() + "/stderr"));
    QCOMPARE(err.count("is still running after 0.3 s; it is told to stop"), 1);
  }

  // Changes that come while a run is going on wait, the newest per alarm,
  // in the order in which each alarm first came to wait.
  void aSlowProgramHearsTheNewestChangeOfEachAlarm() {
    AlarmScript script;
    watch::AlarmProgram program(script.program);
    program.Run(2, {"p5", "hold", "", "", "enter"});
    const struct {
      int alarm;
      const char* value;
      const char* event;
    } changes[] = {{2, "1", "leave"}, {4, "2", "enter"}, {2, "3", "enter"}, {4, "4", "leave"}, {watch::kSourceAlarm, "5", "enter"}};
    for (const auto& c : changes) program.Run(c.alarm, {watch::AlarmKey(c.alarm), c.value, "", "", c.event});
    std::ofstream(script.release) << "";
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(Slurp(script.record)),
                              QString("p5 hold enter\np5 3 enter\ntemp 4 leave\nsource 5 enter\n"), 10000);
  }

  // One Notify call per alarm on the bus at a time: what comes meanwhile
  // waits, the newest only, and is sent once the call is answered or has
  // timed out. An answered call's id is the one the next notification replaces.
  void notificationsWaitForTheirCall_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("third");
    QTest::newRow("the service answers late") << true << 60000 << "p5 c#7";
    QTest::newRow("the service never answers") << false << 300 << "p5 c#0";
  }
  void notificationsWaitForTheirCall() {
    QFETCH(bool, answer);
    QFETCH(int, timeoutMs);
    QFETCH(QString, third);
    QDBusConnection service = QDBusConnection::connectToBus(m_busAddress, "fake");
    FakeNotifications fake(service);
    QVERIFY(service.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService("org.freedesktop.Notifications"));
    {
      watch::Notifier notifier(timeoutMs);
      const struct {
        int alarm;
        const char* summary;
      } notes[] = {{2, "p5 a"}, {2, "p5 b"}, {4, "temp x"}, {2, "p5 c"}};
      for (const auto& n : notes) notifier.Show(n.alarm, n.summary, "", true);
      QTRY_COMPARE_WITH_TIMEOUT(fake.calls.size(), 2, 10000);
      QCOMPARE(fake.calls, QStringList({"p5 a#0", "temp x#0"}));
      if (answer) fake.AnswerHeld(7);
      QTRY_COMPARE_WITH_TIMEOUT(fake.calls.size(), 3, 10000);
      QCOMPARE(fake.calls.last(), third);
    }
    service.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("fake");
  }
};

QTEST_MAIN(TestWatch)
#include "test_watch.moc"
