// Unattended watching: the CSV log's rows and file handling, the limits
// reader, the alarm rule and the alarm program.
// Covers: watch/CsvLog.cpp, watch/Limits.cpp, watch/AlarmRule.h, watch/Watcher.cpp.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture/Fixture.h"
#include "watch/CsvLog.h"
#include "watch/Limits.h"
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

}  // namespace

class TestWatch : public QObject {
  Q_OBJECT

 private slots:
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
    QTest::newRow("empty file") << "" << "";
    QTest::newRow("unknown group") << "[fan1]\nlow=1\n" << "unknown group [fan1]";
    QTest::newRow("unknown key") << "[vio]\nlimit=3\n" << "[vio] limit: unknown key";
    QTest::newRow("a key outside a group") << "low=3\n" << "the key \"low\" stands outside a group";
    QTest::newRow("not a number") << "[p12]\nhigh=twelve\n" << "[p12] high: \"twelve\" is not a finite number";
    QTest::newRow("not finite") << "[p12]\nhigh=inf\n" << "[p12] high: \"inf\" is not a finite number";
    QTest::newRow("a list, not a number") << "[p12]\nhigh=1,2\n" << "[p12] high:";
    QTest::newRow("low above high") << "[p5]\nlow=5.5\nhigh=5\n" << "[p5] low: 5.500000 is above high";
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
      QVERIFY2(QString::fromStdString(error).contains(result), error.c_str());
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

  void anUnreadableLimitsFile() {
    std::string error;
    QVERIFY(!watch::ReadLimits("/nonexistent/limits.ini", error));
    QVERIFY2(error.find("cannot be read") != std::string::npos, error.c_str());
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
};

QTEST_MAIN(TestWatch)
#include "test_watch.moc"
