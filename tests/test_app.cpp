// The application shell: names from the executable's path, the
// single-instance marker (its directory and file name), timers of any
// period, and the command line.
// Covers: platform/WinApp.cpp (SetModulePath), platform/Desktop.cpp
// (CreateMutexA), platform/InstanceLock.cpp, platform/Timers.cpp,
// app/CommandLine.cpp.
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture/Fixture.h"
#include "app/CommandLine.h"
#include "platform/Desktop.h"
#include "platform/InstanceLock.h"
#include "platform/Timers.h"

namespace {

// Builds an argument vector as main would get it, with "Hevik" in the program's place, and hands
// it to ParseCommandLine. Unlike main's, this argv has no null entry after the last argument, so
// the parser has to go by the count. Parse({"--stats"}) passes argc 2.
CommandLine Parse(const QStringList& args) {
  std::vector<QByteArray> storage{"Hevik"};
  for (const QString& a : args) storage.push_back(a.toUtf8());
  // The pointers are taken only once storage is full: adding to the vector later could move its
  // elements and leave argv pointing at old ones. storage also has to live until the parse
  // returns, since argv owns nothing.
  std::vector<char*> argv;
  for (QByteArray& s : storage) argv.push_back(s.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// What a parse chose, in a line: the action and every field that is not
// its default ("error: TEXT" for an error).
QString Describe(const CommandLine& cl) {
  using A = CommandLine::Action;
  // An error is described by its text alone. Whatever fields the arguments before the bad one had
  // already set are left out, so the tests do not pin them.
  if (cl.action == A::Error) return "error: " + QString::fromStdString(cl.error);
  // A default-made CommandLine supplies the values to compare with, so no default is repeated
  // here. A value given explicitly but equal to its default does not show: --simulate=5595
  // describes as "run simulate", just like --simulate.
  const CommandLine plain;
  QStringList parts{cl.action == A::Run ? "run" : cl.action == A::Help ? "help" : "version"};
  const auto text = [&](const char* name, const std::string& value, const std::string& otherwise) {
    if (value != otherwise) parts << QString("%1=%2").arg(name, QString::fromStdString(value));
  };
  if (cl.simulate) parts << "simulate";
  // The seed goes through qulonglong because its range reaches 18446744073709551615, which no
  // signed 64-bit type can hold.
  if (cl.seed != plain.seed) parts << QString("seed=%1").arg(qulonglong(cl.seed));
  if (cl.hwmon) parts << "hwmon";
  text("hwmonDir", cl.hwmonDir, plain.hwmonDir);
  text("remote", cl.remote, plain.remote);
  text("ssh", cl.sshCommand, plain.sshCommand);
  // This flag is shown apart from the command, because a command equal to the default leaves no
  // "ssh=" part. It is then the one sign that --ssh was on the command line at all.
  if (cl.sshGiven) parts << "sshGiven";
  if (cl.quitAfterSeconds != 0) parts << QString("quitAfter=%1").arg(cl.quitAfterSeconds);
  text("screenshot", cl.screenshotPath, plain.screenshotPath);
  text("log", cl.logPath, plain.logPath);
  text("limits", cl.limitsPath, plain.limitsPath);
  text("onAlarm", cl.onAlarm, plain.onAlarm);
  if (cl.stats) parts << "stats";
  // The parts follow the order of the checks above, not the order of the arguments, so two command
  // lines that set the same fields give the same text: --hwmon --hwmon=/d and --hwmon=/d --hwmon
  // both read "run hwmon hwmonDir=/d".
  return parts.join(' ');
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row and picks up its
// columns with QFETCH. A failed QVERIFY or QCOMPARE returns from the slot at once, so clean-up is
// left to destructors.
class TestApp : public QObject {
  Q_OBJECT

 private slots:
  // Only the part after the last dot of the file name goes, and ".HLP" takes its place:
  // my.hevik.bin becomes my.hevik and my.hevik.HLP. The dot must be looked for after the last
  // slash. In /opt/v1.0/Hevik a search over the whole path would cut inside the folder and give
  // /opt/v1.HLP.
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
    // theApp is the program's global object and is not put back afterwards: each row overwrites
    // the names of the one before, and the last row's names stay for the rest of the run.
    theApp.SetModulePath(path.toStdString());
    QCOMPARE(QString(theApp.m_pszExeName), exe);
    QCOMPARE(QString(theApp.m_pszAppName), exe);
    QCOMPARE(QString(theApp.m_pszHelpFilePath), help);
  }

  void markerTellsASecondStart() {
    QTemporaryDir dir;
    // Declared after the temporary directory so that it is destroyed first: the lock directory
    // setting is gone before the directory itself is deleted. The other marker tests keep the same
    // order.
    fixture::ScopedLockDirectory lockDir(dir.path().toUtf8().constData());
    const HANDLE first = CreateMutexA(nullptr, TRUE, "HevikA");
    // The last error has to be read straight after CreateMutexA, before another call can change
    // it. A fresh marker must leave 0 there, since this value is how a start learns whether it is
    // the first.
    QCOMPARE(GetLastError(), DWORD{0});
    QVERIFY(first > 0);
    // A second call in the same process can stand for a second start because flock ties a lock to
    // the open file, not to the process: opening the file again and asking for the lock conflicts
    // just as it would from another program.
    CreateMutexA(nullptr, TRUE, "HevikA");
    QCOMPARE(GetLastError(), ERROR_ALREADY_EXISTS);
    CreateMutexA(nullptr, TRUE, "HevikB");  // another name is another program
    // The call before this one left ERROR_ALREADY_EXISTS, so the 0 here also shows that a
    // successful CreateMutexA clears the old error instead of leaving it for the caller to
    // misread.
    QCOMPARE(GetLastError(), DWORD{0});
    struct stat st {};
    QCOMPARE(stat((dir.path() + "/HevikA.lock").toUtf8().constData(), &st), 0);
    // Only the owner may read or write the marker. The mask drops the file-type bits that st_mode
    // also carries, and the unsigned literal matches the type of st_mode, which QCOMPARE requires.
    QCOMPARE(st.st_mode & 0777, 0600u);
  }

  // The holder of the lock writes its platform there; a later start can
  // raise the holder's window only when both are on one platform that lets
  // a program reach another's windows (never Wayland).
  void markerSaysWhetherTheHolderCanBeRaised_data() {
    QTest::addColumn<QByteArray>("holder");
    QTest::addColumn<bool>("reachable");
    // An empty lock file counts as reachable: a holder that has the lock but has written no
    // platform yet is given the benefit of the doubt. Only a platform that is named and differs,
    // or is Wayland, rules out raising its window.
    QTest::newRow("one that has not said") << QByteArray() << true;
    QTest::newRow("this start's platform") << QGuiApplication::platformName().toUtf8() << true;
    QTest::newRow("another platform") << QByteArray("xcb") << false;
    QTest::newRow("Wayland") << QByteArray("wayland") << false;
  }
  // Plays the first program by hand: it locks the file itself and writes the row's platform into
  // it, then lets CreateMutexA run into that lock as a later start would.
  void markerSaysWhetherTheHolderCanBeRaised() {
    QFETCH(QByteArray, holder);
    QFETCH(bool, reachable);
    QTemporaryDir dir;
    fixture::ScopedLockDirectory lockDir(dir.path().toUtf8().constData());
    QFile lock(dir.path() + "/HevikP.lock");
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // The test's own descriptor holds the lock until the QFile is destroyed at the end of the
    // slot. LOCK_NB makes a lock that is already taken fail the test at once instead of blocking
    // it.
    QCOMPARE(flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
    QCOMPARE(lock.write(holder), holder.size());
    // QFile buffers its writes, and the start below reads the file through another descriptor.
    // Without the flush it would find an empty file, take the holder for one that has not said,
    // and the "xcb" and "wayland" rows would come out reachable.
    QVERIFY(lock.flush());
    CreateMutexA(nullptr, TRUE, "HevikP");
    QCOMPARE(GetLastError(), ERROR_ALREADY_EXISTS);
    // This takes no argument, so it can only be asked after CreateMutexA has met the holder: the
    // answer concerns the instance that call ran into.
    QCOMPARE(desktop::RunningInstanceReachable(), reachable);
  }
  // Reads the marker back through a second descriptor while the first start still holds it. The
  // whole content is compared, so the platform's name must stand there alone, with no newline or
  // other text, and must already have reached the file.
  void markerHolderWritesItsPlatform() {
    QTemporaryDir dir;
    fixture::ScopedLockDirectory lockDir(dir.path().toUtf8().constData());
    QVERIFY(CreateMutexA(nullptr, TRUE, "HevikQ") > 0);
    QFile lock(dir.path() + "/HevikQ.lock");
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), QGuiApplication::platformName().toUtf8());
  }

  void markerThatCannotBeMadeLetsTheStartGoOn() {
    QTemporaryDir dir;
    // A lock path that is a symbolic link is not followed.
    const QByteArray target = (dir.path() + "/elsewhere").toUtf8();
    // The link dangles: nothing exists at its target yet. An open that followed it with permission
    // to create would make the file "elsewhere", which is what the check below looks for.
    QVERIFY(symlink(target.constData(), (dir.path() + "/HevikL.lock").toUtf8().constData()) == 0);
    {
      // The inner block ends this lock directory before the next one is set up below, so the two
      // settings do not overlap.
      fixture::ScopedLockDirectory lockDir(dir.path().toUtf8().constData());
      CreateMutexA(nullptr, TRUE, "HevikL");
      // Any result but ERROR_ALREADY_EXISTS will do. That one value means another instance is
      // running, and a start that got it merely because its marker could not be made would wrongly
      // give way to a program that is not there.
      QVERIFY(GetLastError() != ERROR_ALREADY_EXISTS);
      QVERIFY(access(target.constData(), F_OK) != 0);  // nothing was created through the link
    }
    // No runtime directory at all.
    fixture::ScopedLockDirectory noDir("");
    CreateMutexA(nullptr, TRUE, "HevikN");
    QVERIFY(GetLastError() != ERROR_ALREADY_EXISTS);
  }

  // A lock's name is the program's name, then "@" and the display if there is one, then ".lock".
  // The screen number is dropped, so :1.0 and :1.1 share a lock. It must be sought after the
  // colon: in host.example:10.0 only the last ".0" goes, not ".example:10.0". A slash becomes "_",
  // since it would otherwise lead into a subfolder.
  void lockFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("file");
    QTest::newRow("no display") << "Hevik" << "" << "Hevik.lock";
    QTest::newRow("a display") << "Hevik" << ":0" << "Hevik@:0.lock";
    QTest::newRow("the screen does not count") << "Hevik" << ":1.0" << "Hevik@:1.lock";
    QTest::newRow("a remote display") << "Hevik" << "host.example:10.0" << "Hevik@host.example:10.lock";
    QTest::newRow("a path in the display name") << "Hevik" << "/tmp/launch-x/org:0" << "Hevik@_tmp_launch-x_org:0.lock";
  }
  void lockFileNames() {
    QFETCH(QString, name);
    QFETCH(QString, display);
    QFETCH(QString, file);
    QCOMPARE(QString::fromStdString(platform::LockFileName(name.toStdString(), display.toUtf8().constData())), file);
  }

  // Names of any length stay within the file-name limit, and two long names
  // that differ only past the cut still get two locks.
  void longProgramNamesKeepTheirOwnLock() {
    // Both names are 255 characters long and differ only in the last. With "@:0.lock" added each
    // would need 263, over the usual limit of 255 for a file name, so the end of the name cannot
    // survive in full. The two results can differ only if something worked out from the whole name
    // goes into them.
    const std::string a(255, 'H'), b = std::string(254, 'H') + "I";
    const std::string fa = platform::LockFileName(a, ":0"), fb = platform::LockFileName(b, ":0");
    QVERIFY(fa.size() <= 255 && fb.size() <= 255);
    QVERIFY(fa != fb);
    // The shortened name must not vary between calls. If it did, a second start would look for a
    // lock of its own and never meet the first one's.
    QCOMPARE(platform::LockFileName(a, ":0"), fa);  // the same name, the same lock
    QTemporaryDir dir;
    fixture::ScopedLockDirectory lockDir(dir.path().toUtf8().constData());
    // Tries the shortened name on a real file system, where one still too long would make the open
    // fail and no lock could be held. The second call then has to find the same file.
    QVERIFY(CreateMutexA(nullptr, TRUE, a.c_str()) > 0);
    CreateMutexA(nullptr, TRUE, a.c_str());
    QCOMPARE(GetLastError(), ERROR_ALREADY_EXISTS);
  }

  // Which directories hold the locks: a runtime directory alone when it is
  // this user's and closed to writers; else each of the private per-user
  // fallback in the temporary folder and the one in the home that is usable;
  // else none.
  void lockDirectories_data() {
    QTest::addColumn<QString>("runtime");   // mode of $XDG_RUNTIME_DIR, "unset", or "other" (another owner)
    QTest::addColumn<QString>("fallback");  // what already sits at the temporary fallback's path
    QTest::addColumn<QString>("home");      // the home: "" (this user's), "open" (writable by all), "none",
                                            // or "other" (its .cache/hevik another user's)
    QTest::addColumn<QString>("chosen");    // runtime, or the fallbacks used (tmp, home), or none
    QTest::newRow("private runtime directory") << "700" << "" << "" << "runtime";
    // Reading by others does no harm in the runtime directory, so 755 is accepted there. The
    // temporary fallback is held to a stricter rule: the same 755 further down gets it refused,
    // and only 700 passes.
    QTest::newRow("readable runtime directory") << "755" << "" << "" << "runtime";
    QTest::newRow("unset") << "unset" << "" << "" << "tmp home";
    QTest::newRow("group-writable runtime directory") << "770" << "" << "" << "tmp home";
    QTest::newRow("world-writable runtime directory") << "1777" << "" << "" << "tmp home";
    QTest::newRow("another user's runtime directory") << "other" << "" << "" << "tmp home";
    QTest::newRow("fallback already private") << "unset" << "dir700" << "" << "tmp home";
    QTest::newRow("fallback open to others") << "unset" << "dir755" << "" << "home";
    QTest::newRow("fallback another user's") << "unset" << "other" << "" << "home";
    QTest::newRow("fallback a symbolic link") << "unset" << "link" << "" << "home";
    QTest::newRow("fallback a file") << "unset" << "file" << "" << "home";
    QTest::newRow("no home") << "unset" << "" << "none" << "tmp";
    QTest::newRow("a home others can write to") << "unset" << "" << "open" << "tmp";
    QTest::newRow("the home's folder another user's") << "unset" << "" << "other" << "tmp";
    QTest::newRow("fallback another user's, no home") << "unset" << "other" << "none" << "none";
  }
  // Lays out run, tmp and home under one temporary root as the row asks, then passes their paths
  // to LockDirectories as arguments. The real environment is neither read nor changed by the test
  // itself.
  void lockDirectories() {
    QFETCH(QString, runtime);
    QFETCH(QString, fallback);
    QFETCH(QString, home);
    QFETCH(QString, chosen);
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString(), run = root + "/run", parent = root + "/tmp";
    const std::string homeDir = root + "/home", homeLocks = homeDir + "/.cache/hevik";
    // Repeats the naming rule of the temporary fallback, "hevik-" and the user's number, so that
    // the row can put something in its place beforehand. A change to that rule has to be made here
    // too, and in the test of another user's fallback.
    const std::string fb = parent + "/hevik-" + std::to_string(getuid());
    const bool needsRoot = runtime == "other" || fallback == "other" || home == "other";
    // Giving a directory away with chown takes root's rights, so these rows are skipped for an
    // ordinary user. The skip comes before anything is made.
    if (needsRoot && getuid() != 0) QSKIP("making another user's directory needs root");
    QVERIFY(mkdir(parent.c_str(), 0700) == 0);
    if (runtime != "unset") {
      QVERIFY(mkdir(run.c_str(), 0700) == 0);
      if (runtime == "other") QVERIFY(chown(run.c_str(), 65534, 65534) == 0);
      else QVERIFY(chmod(run.c_str(), static_cast<mode_t>(runtime.toUInt(nullptr, 8))) == 0);
    }
    if (fallback.startsWith("dir")) {
      QVERIFY(mkdir(fb.c_str(), 0700) == 0);
      // mid(3) drops the "dir" in front, so "dir755" gives the octal mode 0755.
      QVERIFY(chmod(fb.c_str(), static_cast<mode_t>(fallback.mid(3).toUInt(nullptr, 8))) == 0);
    } else if (fallback == "other") {
      QVERIFY(mkdir(fb.c_str(), 0700) == 0);
      QVERIFY(chown(fb.c_str(), 65534, 65534) == 0);
    } else if (fallback == "link") {
      QVERIFY(mkdir((root + "/elsewhere").c_str(), 0700) == 0);
      // The link leads to a private directory that belongs to this user, so its target would pass
      // every check. Being a link is the sole reason to refuse it.
      QVERIFY(symlink((root + "/elsewhere").c_str(), fb.c_str()) == 0);
    } else if (fallback == "file") {
      QVERIFY(std::ofstream(fb) << "x");
    }
    // For "none" the home's path is still passed on, but nothing exists there. The row expects the
    // home to go unused, so LockDirectories may make folders inside a home but must not make the
    // home itself.
    if (home != "none") QVERIFY(mkdir(homeDir.c_str(), 0700) == 0);
    if (home == "open") QVERIFY(chmod(homeDir.c_str(), 0777) == 0);
    if (home == "other") {
      // The home and its .cache stay this user's; only the hevik folder at the end is given away.
      // The owner must therefore be checked on the last folder too, not just on the home.
      QVERIFY(mkdir((homeDir + "/.cache").c_str(), 0700) == 0);
      QVERIFY(mkdir(homeLocks.c_str(), 0700) == 0);
      QVERIFY(chown(homeLocks.c_str(), 65534, 65534) == 0);
    }
    const std::vector<platform::LockPlace> places =
        platform::LockDirectories(runtime == "unset" ? nullptr : run.c_str(), parent.c_str(), homeDir.c_str());
    QStringList got;
    for (const platform::LockPlace& place : places) {
      // Turns each returned path into the word used in the "chosen" column. A path that is none of
      // the three becomes "?", which no row expects, so a stray directory fails the final
      // comparison.
      const QString which = place.dir == run ? "runtime" : place.dir == fb ? "tmp" : place.dir == homeLocks ? "home"
                                                                                                            : "?";
      got << which;
      QCOMPARE(place.sharedWithOtherHosts, which == "home");  // a home may be another machine's too
      // The runtime directory keeps the mode its row gave it, 755 for instance, so the check for
      // 0700 below applies to the fallbacks alone.
      if (which == "runtime") continue;
      struct stat st {};
      // lstat does not follow a link, so this looks at the fallback itself. In the "unset" row
      // neither fallback existed beforehand, so finding them here also shows that LockDirectories
      // creates what it returns.
      QVERIFY(lstat(place.dir.c_str(), &st) == 0);
      QCOMPARE(st.st_mode & 0777, 0700u);
    }
    // The order counts as well: where both fallbacks are usable, the temporary one must come
    // before the home, or the text would read "home tmp".
    QCOMPARE(got.isEmpty() ? QString("none") : got.join(' '), chosen);
  }

  // Another user who makes the temporary fallback first, and removes it
  // once a start runs: single instance still holds, through the lock that
  // each start also holds in its home.
  void anotherUsersFallbackDoesNotSplitTwoStarts() {
    if (getuid() != 0) QSKIP("making another user's directory needs root");
    QTemporaryDir tmp;
    const std::string parent = tmp.path().toStdString() + "/tmp", home = tmp.path().toStdString() + "/home";
    const std::string fb = parent + "/hevik-" + std::to_string(getuid());
    // Makes a folder with the usual mode of /tmp, open to all and sticky. The chmod is needed
    // because the umask trims what mkdir sets: 01777 under 022 would come out as 01755.
    QVERIFY(mkdir(parent.c_str(), 01777) == 0 && chmod(parent.c_str(), 01777) == 0);
    QVERIFY(mkdir(home.c_str(), 0700) == 0);
    QVERIFY(mkdir(fb.c_str(), 0700) == 0 && chown(fb.c_str(), 65534, 65534) == 0);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmpdir = qgetenv("TMPDIR"), homeVar = qgetenv("HOME");
    // The guard puts the three variables back on any way out, a failed check included, so the
    // later tests see the real environment. A null value means the variable was not set; it is
    // unset again, because setting it to empty would be a different state.
    const auto restore = qScopeGuard([&] {
      for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", tmpdir}, {"HOME", homeVar}})
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", parent.c_str());
    qputenv("HOME", home.c_str());
    // Started before the first CreateMutexA so that a warning from either start is caught and
    // fails the check further down.
    fixture::StderrCapture err;
    const HANDLE first = CreateMutexA(nullptr, TRUE, "HevikF");
    QCOMPARE(GetLastError(), DWORD{0});
    QVERIFY(first > 0);
    QVERIFY(rmdir(fb.c_str()) == 0);  // the other user removes it: the next start makes it its own
    CreateMutexA(nullptr, TRUE, "HevikF");
    QCOMPARE(GetLastError(), ERROR_ALREADY_EXISTS);
    struct stat st {};
    // Shows that the second start really did take the path meant here: the folder exists again and
    // is now this user's, so that start had a temporary lock of its own and was still turned away.
    QVERIFY(lstat(fb.c_str(), &st) == 0 && st.st_uid == getuid());
    QVERIFY2(err.Text().empty(), err.Text().c_str());  // never "does not check for a running instance"
    // A home may be shared with other machines: its lock also names this host.
    char host[256] = {};
    // The buffer starts as zeros and its last byte is not offered to gethostname, so the text ends
    // properly even where a name that is too long is cut without a terminator.
    QCOMPARE(gethostname(host, sizeof host - 1), 0);
    const QStringList files = QDir(QString::fromStdString(home + "/.cache/hevik")).entryList(QDir::Files);
    QVERIFY2(files.size() == 1 && files[0].startsWith("HevikF@") && files[0].endsWith(QString("@%1.lock").arg(host)),
             qPrintable(files.join(", ")));
  }

  void timersKeepAnyUnsignedPeriod() {
    std::vector<UINT_PTR> ticks;
    TimerService timers([&](UINT_PTR id) { ticks.push_back(id); });
    // 4294967290 is 2^32 - 6, more than a signed 32-bit int can hold. A timer that kept its period
    // in an int would see -6 and could fire at once.
    timers.Set(1, 4294967290u);  // -6 read as unsigned: about 49.7 days
    timers.Set(2, 5);
    // The timers tick only while an event loop runs, and qWait runs one for that time. A plain
    // sleep would leave ticks empty.
    QTest::qWait(300);
    QCOMPARE(timers.Period(1), 4294967290LL);
    QCOMPARE(std::count(ticks.begin(), ticks.end(), UINT_PTR{1}), 0);  // neither early nor wrapped round
    const auto fast = std::count(ticks.begin(), ticks.end(), UINT_PTR{2});
    // 300 ms at 5 ms a tick makes 60. One more is allowed for a wait that runs slightly over, and
    // as few as 40 for a busy machine that delivers ticks late.
    QVERIFY2(fast >= 40 && fast <= 61, qPrintable(QString::number(fast)));  // 60 on schedule
    timers.Set(2, 1000);  // setting an id again replaces its period and restarts it
    // Clearing after Set loses nothing, since no event loop runs between the two. If the old 5 ms
    // period were still alive, the next 200 ms would bring about 40 ticks, while the new 1000 ms
    // one brings none.
    ticks.clear();
    QTest::qWait(200);
    QVERIFY(ticks.empty());
    // Two calls of Set were made for this id and dozens of ticks came in between, so the count
    // goes up with Set and not with each tick.
    QCOMPARE(timers.ArmCount(2), 2);
  }

  // The broad outcome of each command line. The simulate and seed columns matter only in rows
  // whose action is Run; in the error, help and version rows they merely fill the table. Actions
  // are stored as int, which Qt Test can hold in a column and print without the enum being
  // registered.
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
    QTest::newRow("screenshot") << QStringList{"--quit-after=3", "--screenshot=a.png"} << int(A::Run) << false << 5595ull;
    // The suffix test ignores case, so A.PNG passes where a.jpg does not.
    QTest::newRow("screenshot, capital suffix") << QStringList{"--quit-after=3", "--screenshot=A.PNG"} << int(A::Run)
                                                << false << 5595ull;
    QTest::newRow("screenshot without --quit-after") << QStringList{"--screenshot=a.png"} << int(A::Error) << false
                                                     << 5595ull;
    QTest::newRow("screenshot not a PNG name") << QStringList{"--quit-after=3", "--screenshot=a.jpg"} << int(A::Error)
                                               << false << 5595ull;
    QTest::newRow("screenshot named .png alone") << QStringList{"--quit-after=3", "--screenshot=png"} << int(A::Error)
                                                 << false << 5595ull;
    QTest::newRow("simulation and driver directory") << QStringList{"--simulate=3", "--hwmon=/tmp"} << int(A::Error)
                                                     << false << 5595ull;
    QTest::newRow("remote") << QStringList{"--remote=me@k6box", "--ssh=ssh -F cfg"} << int(A::Run) << false << 5595ull;
    QTest::newRow("remote and driver") << QStringList{"--remote=k6box", "--hwmon"} << int(A::Error) << false << 5595ull;
    QTest::newRow("ssh without remote") << QStringList{"--ssh=ssh"} << int(A::Error) << false << 5595ull;
    // The value is one blank, so it is not empty and passes while the arguments are read. It is
    // refused afterwards, because a command split at blanks would leave no program to run.
    QTest::newRow("ssh left empty") << QStringList{"--remote=k6box", "--ssh= "} << int(A::Error) << false << 5595ull;
  }
  // An option given with nothing after its '=' is named as such, never as
  // an unknown option.
  void emptyValuesAreNamed_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("--log=") << QStringList{"--log="} << "--log= has an empty value: give --log=FILE";
    QTest::newRow("--limits=") << QStringList{"--limits="} << "--limits= has an empty value: give --limits=FILE";
    // The options that need a partner are given one, here and in the --screenshot= and --ssh=
    // rows. The missing partner then cannot be the cause of the error, and the empty value is the
    // one thing wrong.
    QTest::newRow("--on-alarm=") << QStringList{"--limits=l.ini", "--on-alarm="}
                                 << "--on-alarm= has an empty value: give --on-alarm=PROGRAM";
    QTest::newRow("--screenshot=") << QStringList{"--quit-after=3", "--screenshot="}
                                   << "--screenshot= has an empty value: give --screenshot=FILE.png";
    QTest::newRow("--hwmon=") << QStringList{"--hwmon="} << "--hwmon= has an empty value: give --hwmon=DIR, or --hwmon alone";
    QTest::newRow("--simulate=") << QStringList{"--simulate="}
                                 << "--simulate= has an empty value: give --simulate=SEED, or --simulate alone";
    QTest::newRow("--remote=") << QStringList{"--remote="} << "--remote= has an empty value: give --remote=DESTINATION";
    QTest::newRow("--ssh=") << QStringList{"--remote=k6box", "--ssh="} << "--ssh= has an empty value: give --ssh=COMMAND";
    QTest::newRow("--quit-after=") << QStringList{"--quit-after="}
                                   << "--quit-after= has an empty value: give --quit-after=SECONDS";
  }
  void emptyValuesAreNamed() {
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const CommandLine cl = Parse(args);
    QCOMPARE(int(cl.action), int(CommandLine::Action::Error));
    QCOMPARE(QString::fromStdString(cl.error), says);
  }

  void commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(bool, simulate);
    QFETCH(qulonglong, seed);
    const CommandLine cl = Parse(args);
    QCOMPARE(int(cl.action), action);
    // The fields are compared only for a run. After an error the parse may have stopped anywhere,
    // so their values mean nothing there.
    if (cl.action == CommandLine::Action::Run) {
      QCOMPARE(cl.simulate, simulate);
      QCOMPARE(qulonglong(cl.seed), seed);
    }
  }

  // Each argument's effect on the fields, and the error that names the first
  // bad one: every option with and without its value, spellings that only
  // begin like an option, repeats, and the order of the checks made once
  // every argument is read.
  void commandLineFields_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("result");
    // Each row is a command line and the text Describe must give. The largest seed is 2^64 - 1,
    // and one more must be an error, not wrap round to 0. An unknown option holding a control
    // character is shown quoted and escaped, so the message cannot act on the terminal. Help beats
    // version in either order, but an argument that is wrong in itself beats both.
    const struct {
      const char* name;
      QStringList args;
      const char* result;
    } rows[] = {
        // each option, with its value and alone
        {"seed, largest", {"--simulate=18446744073709551615"}, "run simulate seed=18446744073709551615"},
        {"seed, too large", {"--simulate=18446744073709551616"},
         "error: the seed must be a whole number: --simulate=18446744073709551616"},
        {"seed, signed", {"--simulate=+1"}, "error: the seed must be a whole number: --simulate=+1"},
        {"seed, negative", {"--simulate=-1"}, "error: the seed must be a whole number: --simulate=-1"},
        {"seed, trailing letter", {"--simulate=4x"}, "error: the seed must be a whole number: --simulate=4x"},
        {"driver directory", {"--hwmon=/d"}, "run hwmon hwmonDir=/d"},
        {"remote", {"--remote=me@k6box"}, "run remote=me@k6box"},
        {"remote alone", {"--remote"}, "error: --remote needs a value: give --remote=DESTINATION"},
        {"remote, an option for ssh", {"--remote=-oProxyCommand=x"},
         "error: the --remote destination begins with '-', which ssh would take for an option: -oProxyCommand=x"},
        {"ssh", {"--remote=k6box", "--ssh=ssh -F cfg"}, "run remote=k6box ssh=ssh -F cfg sshGiven"},
        {"ssh alone", {"--remote=k6box", "--ssh"}, "error: --ssh needs a value: give --ssh=COMMAND"},
        {"seconds", {"--quit-after=5"}, "run quitAfter=5"},
        {"seconds, most", {"--quit-after=86400"}, "run quitAfter=86400"},
        {"seconds, too many", {"--quit-after=86401"},
         "error: --quit-after takes a number of seconds from 1 to 86400: --quit-after=86401"},
        {"seconds, with a unit", {"--quit-after=5s"},
         "error: --quit-after takes a number of seconds from 1 to 86400: --quit-after=5s"},
        {"seconds alone", {"--quit-after"}, "error: --quit-after needs a value: give --quit-after=SECONDS"},
        {"screenshot", {"--quit-after=3", "--screenshot=a.png"}, "run quitAfter=3 screenshot=a.png"},
        {"screenshot alone", {"--quit-after=3", "--screenshot"}, "error: --screenshot needs a value: give --screenshot=FILE.png"},
        {"log", {"--log=f.csv"}, "run log=f.csv"},
        {"log to standard output", {"--log=-"}, "run log=-"},
        {"log alone", {"--log"}, "error: --log needs a value: give --log=FILE"},
        {"limits", {"--limits=l.ini"}, "run limits=l.ini"},
        {"limits alone", {"--limits"}, "error: --limits needs a value: give --limits=FILE"},
        {"on-alarm", {"--limits=l.ini", "--on-alarm=beep"}, "run limits=l.ini onAlarm=beep"},
        {"on-alarm alone", {"--limits=l.ini", "--on-alarm"}, "error: --on-alarm needs a value: give --on-alarm=PROGRAM"},
        {"stats", {"--stats"}, "run stats"},
        {"stats with a value", {"--stats=1"}, "error: --stats takes no value: give --stats alone"},
        {"help short", {"-h"}, "help"},
        {"help with a value", {"--help=x"}, "error: --help takes no value: give --help alone"},
        {"version with a value", {"--version=1"}, "error: --version takes no value: give --version alone"},
        // spellings that begin like an option, or an option like them
        {"option cut short", {"--simulat"}, "error: unknown option: --simulat"},
        {"unknown, acting on a terminal", {"--x\x1b[2J"}, "error: unknown option: \"--x\\x1b[2J\""},
        {"option run on", {"--simulatex"}, "error: unknown option: --simulatex"},
        {"option run on, with a value", {"--logx=f"}, "error: unknown option: --logx=f"},
        {"driver run on", {"--hwmonx=/d"}, "error: unknown option: --hwmonx=/d"},
        {"one dash", {"-help"}, "error: unknown option: -help"},
        {"two dashes, short", {"--h"}, "error: unknown option: --h"},
        {"dashes alone", {"--"}, "error: unknown option: --"},
        {"empty argument", {""}, "error: unknown option: "},
        {"no dashes", {"simulate"}, "error: unknown option: simulate"},
        // repeats: the last value counts, a bare repeat keeps it
        {"seed twice", {"--simulate=1", "--simulate=2"}, "run simulate seed=2"},
        {"seed, then bare", {"--simulate=7", "--simulate"}, "run simulate seed=7"},
        {"directory, then bare", {"--hwmon=/d", "--hwmon"}, "run hwmon hwmonDir=/d"},
        {"bare, then directory", {"--hwmon", "--hwmon=/d"}, "run hwmon hwmonDir=/d"},
        {"log twice", {"--log=a", "--log=b"}, "run log=b"},
        {"seconds twice", {"--quit-after=3", "--quit-after=7"}, "run quitAfter=7"},
        {"stats twice", {"--stats", "--stats"}, "run stats"},
        {"help twice", {"--help", "-h"}, "help"},
        // the first bad argument wins, over --help too
        {"help, then version", {"--help", "--version"}, "help"},
        {"version, then help", {"--version", "--help"}, "help"},
        {"help, then unknown", {"--help", "--fast"}, "error: unknown option: --fast"},
        {"unknown, then bad seed", {"--fast", "--simulate=x"}, "error: unknown option: --fast"},
        {"bad seed, then unknown", {"--simulate=x", "--fast"}, "error: the seed must be a whole number: --simulate=x"},
        {"empty value, then unknown", {"--log=", "--fast"}, "error: --log= has an empty value: give --log=FILE"},
        {"help, then empty value", {"--help", "--limits="}, "error: --limits= has an empty value: give --limits=FILE"},
        // --help and --version skip the checks made after the arguments
        {"help with a lone screenshot", {"--help", "--screenshot=a.jpg"}, "help screenshot=a.jpg"},
        {"version with a lone ssh", {"--ssh=dbclient", "--version"}, "version ssh=dbclient sshGiven"},
        // those checks, first one first
        {"screenshot: no --quit-after before its suffix", {"--screenshot=a.jpg"},
         "error: --screenshot is taken when the run ends: give --quit-after=SECONDS too"},
        {"screenshot suffix before on-alarm", {"--quit-after=3", "--screenshot=a.jpg", "--on-alarm=beep"},
         "error: --screenshot writes a PNG file: give it a name that ends in .png"},
        {"on-alarm before stats", {"--on-alarm=beep", "--stats", "--log=-"},
         "error: --on-alarm runs its program when a reading leaves its band: give the bands with --limits=FILE"},
        {"stats before the chips", {"--stats", "--log=-", "--simulate", "--hwmon"},
         "error: --stats prints its figures on standard output, which --log=- fills with rows: log to a file"},
        {"two chips before remote", {"--simulate", "--hwmon", "--remote=k6box"},
         "error: --simulate and --hwmon choose two different chips: give one of them"},
        {"remote and simulation before ssh", {"--remote=k6box", "--simulate", "--ssh= "},
         "error: --remote reads another machine's chip; --simulate and --hwmon choose one here: give one of them"},
        {"ssh without remote", {"--ssh=ssh"},
         "error: --ssh names the ssh command of --remote: give it with --remote=DESTINATION, and not empty"},
    };
    for (const auto& row : rows) QTest::newRow(row.name) << row.args << QString(row.result);
  }
  void commandLineFields() {
    QFETCH(QStringList, args);
    QFETCH(QString, result);
    // Comparing the whole description also catches a side effect: a field that an option should
    // have left alone would show up as an extra part and fail the row.
    QCOMPARE(Describe(Parse(args)), result);
  }

  // --help's synopsis and option list, byte for byte (the option list is
  // laid out from the parser's own table, so a slip in its columns or
  // wrapping shows here). The section on where the readings come from
  // follows it.
  void helpTextIsPinned() {
    // Any change to an option's wording, to the order of the options or to where a line wraps has
    // to be made here as well.
    const std::string expected =
        "Usage: Hevik [--simulate[=SEED] | --hwmon[=DIR] | --remote=DESTINATION [--ssh=COMMAND]]\n"
        "             [--quit-after=SECONDS]\n"
        "             [--screenshot=FILE.png] [--log=FILE] [--limits=FILE [--on-alarm=PROGRAM]]\n"
        "             [--stats]\n"
        "             [--help] [--version]\n"
        "\n"
        "Shows the SiS5595 hardware monitor's four supply voltages and chip\n"
        "temperature in a window, with a chart of the last 100 samples.\n"
        "\n"
        "  --simulate[=SEED]  read a simulated chip (needs no rights; SEED picks the\n"
        "                     run, default 5595)\n"
        "  --hwmon            read the chip through the kernel's sis5595 driver\n"
        "  --hwmon=DIR        the same, from the driver's attribute directory DIR\n"
        "                     (the one holding in0_input ... temp1_input)\n"
        "  --remote=DESTINATION  read the chip of another machine through its sis5595\n"
        "                     driver, over ssh ([USER@]HOST or ssh://[USER@]HOST[:PORT]);\n"
        "                     it needs an ssh key there, and nothing installed\n"
        "  --ssh=COMMAND      the ssh command for --remote, split at blanks (default ssh)\n"
        "  --quit-after=SECONDS  close the window after that many seconds (1 to 86400)\n"
        "  --screenshot=FILE.png with --quit-after: save a picture of the window there\n"
        "                     before closing it, and print the five latest readings\n"
        "  --log=FILE         append a CSV row for every committed sample to FILE\n"
        "                     (- for standard output); see the man page for its columns\n"
        "  --limits=FILE      raise an alarm when a reading leaves its band; FILE is INI:\n"
        "                     [vcore] [vio] [p5] [p12] [temp], each with low= and/or high=\n"
        "  --on-alarm=PROGRAM with --limits: run PROGRAM (no shell) at each alarm change\n"
        "                     with: channel value low high enter|leave\n"
        "  --stats            keep each reading's lowest, highest and mean value over the\n"
        "                     fresh samples; shown in a box from the system menu, and\n"
        "                     printed on standard output when the run ends (also by\n"
        "                     SIGINT or SIGTERM), with the time the chip was stale\n"
        "  --help             show this text and exit\n"
        "  --version          show the version and exit\n"
        "\n";
    const std::string usage = UsageText();
    // substr stops at the end of a text that is too short, so a cut-off help text fails here with
    // both strings shown instead of throwing.
    QCOMPARE(QString::fromStdString(usage.substr(0, expected.size())), QString::fromStdString(expected));
    const std::string next = "Where the chip's readings come from:\n";
    // Relies on the comparison above having passed: compare throws if its start lies beyond the
    // end, and by now the text is known to be at least as long as expected. Only the heading of
    // the next section is pinned, so the text under it may change freely.
    QVERIFY2(usage.compare(expected.size(), next.size(), next) == 0,
             qPrintable(QString::fromStdString(usage.substr(expected.size(), 80))));
  }
};

// Runs the tests on a QCoreApplication, which needs no display and still provides the event loop
// that qWait and the timers depend on.
QTEST_GUILESS_MAIN(TestApp)
#include "test_app.moc"
