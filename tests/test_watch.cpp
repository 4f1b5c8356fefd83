// Unattended watching: the CSV log's rows and file handling, the limits
// reader, the alarm rule and the alarm program.
// Covers: watch/CsvLog.cpp, watch/Limits.cpp, watch/AlarmRule.h, watch/Watcher.cpp.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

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
    QTest::addColumn<QString>("line");
    QTest::newRow("east of UTC, no alarm")
        << 540 << ""
        << "2026-12-16T09:15:02.123+09:00,61.004000,driver,2.0000,3.2960,4.9933,12.0320,50.4564,125,206,186,188,-2,\n";
    QTest::newRow("west of UTC, two alarms")
        << -270 << "p5;temp"
        << "2026-12-15T19:45:02.123-04:30,61.004000,driver,2.0000,3.2960,4.9933,12.0320,50.4564,125,206,186,188,-2,p5;temp\n";
  }
  void rowsAreExact() {
    QFETCH(int, offsetMinutes);
    QFETCH(QString, alarms);
    QFETCH(QString, line);
    Row r = MakeRow(61.004, {125, 206, 186, 188}, -2, alarms.toStdString());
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
