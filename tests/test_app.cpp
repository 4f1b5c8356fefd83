// The application shell: names from the executable's path, the
// single-instance marker, and the command line.
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "Fixture.h"
#include "app/CommandLine.h"
#include "platform/Desktop.h"
#include "platform/Timers.h"

class TestApp : public QObject {
  Q_OBJECT

 private slots:
  void namesComeFromTheExecutablesPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("help");
    QTest::newRow("installed") << "/usr/local/bin/Hevik" << "Hevik" << "/usr/local/bin/Hevik.HLP";
    QTest::newRow("with an extension") << "/opt/Hevik.EXE" << "Hevik" << "/opt/Hevik.HLP";
    QTest::newRow("two dots") << "/opt/my.hevik.bin" << "my.hevik" << "/opt/my.hevik.HLP";
    QTest::newRow("dot in a folder only") << "/opt/v1.0/Hevik" << "Hevik" << "/opt/v1.0/Hevik.HLP";
    QTest::newRow("case kept") << "/tmp/HEVIK" << "HEVIK" << "/tmp/HEVIK.HLP";
  }
  void namesComeFromTheExecutablesPath() {
    QFETCH(QString, path);
    QFETCH(QString, exe);
    QFETCH(QString, help);
    theApp.SetModulePath(path.toStdString());
    QCOMPARE(QString(theApp.m_pszExeName), exe);
    QCOMPARE(QString(theApp.m_pszAppName), exe);
    QCOMPARE(QString(theApp.m_pszHelpFilePath), help);
  }

  void markerTellsASecondStart() {
    QTemporaryDir dir;
    desktop::SetLockDirectory(dir.path().toUtf8().constData());
    const HANDLE first = CreateMutexA(nullptr, TRUE, "HevikA");
    QCOMPARE(GetLastError(), DWORD{0});
    QVERIFY(first > 0);
    CreateMutexA(nullptr, TRUE, "HevikA");
    QCOMPARE(GetLastError(), ERROR_ALREADY_EXISTS);
    CreateMutexA(nullptr, TRUE, "HevikB");  // another name is another program
    QCOMPARE(GetLastError(), DWORD{0});
    struct stat st {};
    QCOMPARE(stat((dir.path() + "/HevikA.lock").toUtf8().constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    desktop::SetLockDirectory(nullptr);
  }

  void markerThatCannotBeMadeLetsTheStartGoOn() {
    QTemporaryDir dir;
    // A lock path that is a symbolic link is not followed.
    const QByteArray target = (dir.path() + "/elsewhere").toUtf8();
    QVERIFY(symlink(target.constData(), (dir.path() + "/HevikL.lock").toUtf8().constData()) == 0);
    desktop::SetLockDirectory(dir.path().toUtf8().constData());
    CreateMutexA(nullptr, TRUE, "HevikL");
    QVERIFY(GetLastError() != ERROR_ALREADY_EXISTS);
    QVERIFY(access(target.constData(), F_OK) != 0);  // nothing was created through the link
    // No runtime directory at all.
    desktop::SetLockDirectory("");
    CreateMutexA(nullptr, TRUE, "HevikN");
    QVERIFY(GetLastError() != ERROR_ALREADY_EXISTS);
    desktop::SetLockDirectory(nullptr);
  }

  void timersKeepAnyUnsignedPeriod() {
    std::vector<UINT_PTR> ticks;
    TimerService timers([&](UINT_PTR id) { ticks.push_back(id); });
    timers.Set(1, 4294967290u);  // -6 read as unsigned: about 49.7 days
    timers.Set(2, 5);
    QTest::qWait(300);
    QCOMPARE(timers.Period(1), 4294967290LL);
    QCOMPARE(std::count(ticks.begin(), ticks.end(), UINT_PTR{1}), 0);  // neither early nor wrapped round
    const auto fast = std::count(ticks.begin(), ticks.end(), UINT_PTR{2});
    QVERIFY2(fast >= 40 && fast <= 61, qPrintable(QString::number(fast)));  // 60 on schedule
    timers.Set(2, 1000);  // setting an id again replaces its period and restarts it
    ticks.clear();
    QTest::qWait(200);
    QVERIFY(ticks.empty());
    QCOMPARE(timers.ArmCount(2), 2);
  }

  void commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("simulate");
    QTest::addColumn<qulonglong>("seed");
    using A = CommandLine::Action;
    QTest::newRow("nothing") << QStringList{} << int(A::Run) << false << 5595ull;
    QTest::newRow("simulate") << QStringList{"--simulate"} << int(A::Run) << true << 5595ull;
    QTest::newRow("seed") << QStringList{"--simulate=42"} << int(A::Run) << true << 42ull;
    QTest::newRow("bad seed") << QStringList{"--simulate=4x"} << int(A::Error) << false << 5595ull;
    QTest::newRow("empty seed") << QStringList{"--simulate="} << int(A::Error) << false << 5595ull;
    QTest::newRow("help") << QStringList{"--help"} << int(A::Help) << false << 5595ull;
    QTest::newRow("version") << QStringList{"--version"} << int(A::Version) << false << 5595ull;
    QTest::newRow("unknown") << QStringList{"--fast"} << int(A::Error) << false << 5595ull;
    QTest::newRow("zero seconds") << QStringList{"--quit-after=0"} << int(A::Error) << false << 5595ull;
    QTest::newRow("driver") << QStringList{"--hwmon"} << int(A::Run) << false << 5595ull;
    QTest::newRow("driver directory") << QStringList{"--hwmon=/sys/class/hwmon/hwmon3/device"} << int(A::Run) << false
                                      << 5595ull;
    QTest::newRow("driver directory left empty") << QStringList{"--hwmon="} << int(A::Error) << false << 5595ull;
    QTest::newRow("driver and simulation") << QStringList{"--hwmon", "--simulate"} << int(A::Error) << false << 5595ull;
    QTest::newRow("simulation and driver directory") << QStringList{"--simulate=3", "--hwmon=/tmp"} << int(A::Error)
                                                     << false << 5595ull;
  }
  void commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(bool, simulate);
    QFETCH(qulonglong, seed);
    std::vector<QByteArray> storage{"Hevik"};
    for (const QString& a : args) storage.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    const CommandLine cl = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    QCOMPARE(int(cl.action), action);
    if (cl.action == CommandLine::Action::Run) {
      QCOMPARE(cl.simulate, simulate);
      QCOMPARE(qulonglong(cl.seed), seed);
    }
  }
};

QTEST_GUILESS_MAIN(TestApp)
#include "test_app.moc"
