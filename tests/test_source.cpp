// Reading the chip through the kernel's sis5595 driver, and choosing the
// chip's source at start: sensor/driver/HwmonChip,
// sensor/driver/HwmonDiscovery, app/SourceChoice, sensor/StaleWatch and the
// stale caption of monitor/ReadSensors.cpp, and the refusals of
// sensor/ports/PortAccess.cpp. Every
// sysfs tree and /proc/ioports listing here is a fixture in a temporary
// directory.
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture/DriverFiles.h"
#include "fixture/Fixture.h"
#include "platform/SmallFile.h"
#include "sensor/driver/HwmonChip.h"
#include "sensor/driver/HwmonDiscovery.h"
#include "sensor/ports/PortAccess.h"
#include "privsep/PrivilegeStage.h"
#include "app/SourceChoice.h"

namespace fs = std::filesystem;
using fixture::StderrCapture;

namespace {

// Writes a file in place (same inode, as the kernel changes a value),
// making its folders first.
void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the whole text is in
  // the file when Put returns.
  std::ofstream(path, std::ios::trunc) << text;
}

// Builds the burst that the ports would deliver for these counts: voltages in bytes 0 to 3 and the
// signed temperature count s as one byte in 7, so that -2 becomes 0xFE.
sensor::Burst PortBurst(std::array<int, 4> counts, int s) {
  sensor::Burst b{};
  for (int c = 0; c < 4; ++c) b[static_cast<size_t>(c)] = static_cast<std::int16_t>(counts[c]);
  b[7] = static_cast<std::int16_t>(s & 0xFF);
  return b;
}

bool SameBits(const sensor::Readings& a, const sensor::Readings& b) {
  for (size_t c = 0; c < a.size(); ++c)
    if (std::bit_cast<std::uint64_t>(a[c]) != std::bit_cast<std::uint64_t>(b[c])) return false;
  return true;
}

}  // namespace

// The tests share one temporary directory, which stands in for /sys and holds the ioports listing
// as well. A test lays out its tree there first and then hands the path to the code it checks.
class TestSource : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_tmp;
  fs::path Root() const { return fs::path(m_tmp.path().toStdString()); }

 private slots:
  void initTestCase() { fixture::NameApplication(); }
  // Qt Test calls init before each test function and again before each data row, so a row never
  // finds files that an earlier one left behind.
  void init() {
    fs::remove_all(Root());
    fs::create_directories(Root());
  }

  // ---- reading a small file (the driver's name file, /proc/ioports, the limits file)

  // What each kind of path gives, with a bound of 100 bytes: a failure, or
  // the bytes kept and whether the file went on past them. A FIFO with no
  // writer and an endless device are refused at once, never read.
  void smallFiles_data() {
    // The kind is a word for a special path, an absolute path to use as it stands, or the number
    // of bytes to write into a regular file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("missing") << "missing" << "cannot be opened";
    QTest::newRow("a folder") << "folder" << "no regular file";
    QTest::newRow("a FIFO with no writer") << "fifo" << "no regular file";
    QTest::newRow("an endless device") << "/dev/zero" << "no regular file";
    QTest::newRow("empty") << "0" << "0 bytes";
    QTest::newRow("one byte short of the bound") << "99" << "99 bytes";
    // A file that just fills the bound is complete and must not be reported as cut; one more byte
    // makes the difference.
    QTest::newRow("exactly the bound") << "100" << "100 bytes";
    QTest::newRow("one byte over the bound") << "101" << "100 bytes, cut";
    QTest::newRow("far over the bound") << "70000" << "100 bytes, cut";
  }
  void smallFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, outcome);
    std::string path = (Root() / "file").string();
    std::string written;
    if (kind == "fifo") QVERIFY(mkfifo(path.c_str(), 0600) == 0);
    else if (kind == "folder") QVERIFY(mkdir(path.c_str(), 0700) == 0);
    else if (kind.startsWith('/')) path = kind.toStdString();
    else if (kind != "missing") {
      // The letters run through the alphabet and start over at byte 26, so text taken from a wrong
      // offset would mostly not match the start of the file.
      for (int i = 0; i < kind.toInt(); ++i) written += static_cast<char>('a' + i % 26);
      Put(path, written);
    }
    const platform::SmallFile f = platform::ReadSmallFile(path, 100);
    using F = platform::SmallFile::Failure;
    // Turns the failure into the wording of the rows. No row expects "a failed read"; the name is
    // there so that such a result shows up readably in the comparison.
    QString got = f.failure == F::Open ? "cannot be opened" : f.failure == F::NotRegular ? "no regular file"
                                                        : f.failure == F::Read       ? "a failed read"
                                                                                     : "";
    if (f.text) {
      got = QString("%1 bytes%2").arg(f.text->size()).arg(f.cut ? ", cut" : "");
      // For a file shorter than the bound substr gives all of it, so the same check serves cut and
      // complete files.
      QVERIFY2(*f.text == written.substr(0, 100), "the text is the file's start");
    }
    QCOMPARE(got, outcome);
    // Text is present exactly when there was no failure, even for an empty file, whose text is
    // present with no bytes in it.
    QCOMPARE(f.text.has_value(), f.failure == F::None);
    // An error number comes only with a failed open. A path of the wrong kind is refused after
    // looking at it, without any system call having failed.
    QCOMPARE(f.error != 0, f.failure == F::Open);
  }

  // ---- finding the driver's directory

  void discovery_data() {
    QTest::addColumn<QStringList>("nameFiles");  // "path=content"; a path ending in / is a directory
    QTest::addColumn<QString>("found");
    QTest::newRow("old registration: device/name")
        << QStringList{"class/hwmon/hwmon2/device/name=sis5595"} << "class/hwmon/hwmon2/device";
    QTest::newRow("new registration: name") << QStringList{"class/hwmon/hwmon0/name=sis5595"} << "class/hwmon/hwmon0";
    QTest::newRow("beside another chip")
        << QStringList{"class/hwmon/hwmon0/name=acpitz", "class/hwmon/hwmon1/name=coretemp",
                       "class/hwmon/hwmon7/device/name=sis5595"}
        << "class/hwmon/hwmon7/device";
    QTest::newRow("no chip") << QStringList{"class/hwmon/hwmon0/name=acpitz"} << "";
    QTest::newRow("no hwmon class at all") << QStringList{} << "";
    // The device's own name file decides as soon as it exists: it says it87 here, so the matching
    // device/name below it is not used.
    QTest::newRow("name before device/name")
        << QStringList{"class/hwmon/hwmon0/name=it87", "class/hwmon/hwmon0/device/name=sis5595"} << "";
    // A folder called name stands in for a file that cannot be read. Its device is passed over,
    // but the search goes on to the next one.
    QTest::newRow("an unreadable name rules its device out")
        << QStringList{"class/hwmon/hwmon0/name/", "class/hwmon/hwmon1/device/name=sis5595"}
        << "class/hwmon/hwmon1/device";
    // The whole name has to match, not just its beginning.
    QTest::newRow("a name that only starts alike") << QStringList{"class/hwmon/hwmon0/name=sis5595x"} << "";
  }
  void discovery() {
    QFETCH(QStringList, nameFiles);
    QFETCH(QString, found);
    for (const QString& f : nameFiles) {
      // The part before the first "=" is the path and the rest the content. The line feed added
      // below is the one that ends a value in sysfs.
      const QString path = f.section('=', 0, 0);
      if (path.endsWith('/'))
        fs::create_directories(Root() / path.toStdString());
      else
        Put(Root() / path.toStdString(), f.section('=', 1).toStdString() + "\n");
    }
    const std::optional<std::string> dir = sensor::FindSis5595Hwmon(Root().string());
    // No directory found and an empty expectation both become an empty string, so one comparison
    // covers the two cases.
    QCOMPARE(QString::fromStdString(dir.value_or("")),
             found.isEmpty() ? QString() : QString::fromStdString((Root() / found.toStdString()).string()));
  }

  void attributeDirectory_data() {
    // The change is a small code: "in4" swaps the temperature file for a fifth voltage, a leading
    // "-" removes the named file, and a leading "/" puts a folder in its place. Empty leaves the
    // set complete.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("problem");  // a part of the refusal, or empty
    QTest::newRow("complete") << "" << "";
    QTest::newRow("fifth voltage instead of the temperature") << "in4" << "fifth voltage";
    QTest::newRow("a file missing") << "-in2_input" << "cannot open";
    QTest::newRow("a directory in place of a file") << "/temp1_input" << "is not a file";
  }
  void attributeDirectory() {
    QFETCH(QString, change);
    QFETCH(QString, problem);
    const fs::path dir = Root() / "device";
    // Each row starts from a complete set and spoils one thing, so the refusal can only come from
    // that change.
    fixture::PutDriverFiles(dir, {1, 2, 3, 4}, 0);
    if (change == "in4") {
      fs::remove(dir / "temp1_input");
      Put(dir / "in4_input", "1200\n");
    } else if (change.startsWith('-')) {
      fs::remove(dir / change.mid(1).toStdString());
    } else if (change.startsWith('/')) {
      fs::remove(dir / change.mid(1).toStdString());
      fs::create_directories(dir / change.mid(1).toStdString());
    }
    // An empty answer means that the directory can be used; otherwise it is the text of the
    // refusal.
    const QString got = QString::fromStdString(sensor::AttributeDirProblem(dir.string()));
    if (problem.isEmpty())
      QCOMPARE(got, QString());
    else
      QVERIFY2(got.contains(problem), qPrintable(got));
  }

  // ---- exact readings

  // Every count on every voltage channel and every signed temperature
  // count, printed as the driver prints them, gives the very doubles that
  // the same registers give through the ports.
  void driverReadingsEqualPortReadingsToTheBit() {
    const fs::path dir = Root() / "device";
    fixture::PutDriverFiles(dir, {0, 0, 0, 0}, 0);
    sensor::HwmonChip chip(dir.string());
    for (int c = 0; c < 256; ++c) {
      // Each channel passes through all 256 counts in a different order, so that swapped channels
      // show as well. At c = 0 the four counts are 0, 255, 85 and 170, and s runs from -128 to 127
      // alongside.
      const std::array<int, 4> counts{c, 255 - c, (c + 85) % 256, (c + 170) % 256};
      const int s = c - 128;
      // The files change under a chip that is already open, so each Read has to fetch the current
      // content again.
      fixture::PutDriverFiles(dir, counts, s);
      const sensor::Readings viaDriver = sensor::Convert(chip.Read());
      const sensor::Readings viaPorts = sensor::Convert(PortBurst(counts, s));
      QVERIFY2(SameBits(viaDriver, viaPorts), qPrintable(QString("count %1, s %2").arg(c).arg(s)));
    }
    // A refused value would have brought back the previous counts and left the chip stale, so
    // every printed value was accepted.
    QVERIFY(!chip.Stale());
  }

  // The driver's values are there at once: no start, no wait, the burst
  // holds the five counts where the chip's registers hold them.
  void burstIsServedLikeTheChip() {
    const fs::path dir = Root() / "device";
    fixture::PutDriverFiles(dir, {125, 206, 186, 188}, -2);
    sensor::HwmonChip chip(dir.string());
    // True before the first Read, unlike the port chip, which must be started: the driver already
    // runs the chip.
    QVERIFY(chip.Started());
    int clockReads = 0;
    // Each look at the clock is counted and moves it on a second, so a start-up wait would show in
    // the count and still come to an end.
    fixture::ScopedClock clock([&] { return std::time_t{100 + clockReads++}; });
    const sensor::Burst burst = chip.Read();
    QCOMPARE(std::vector<int>(burst.begin(), burst.end()), (std::vector<int>{125, 206, 186, 188, 0, 0, 0, 0xFE, 0, 0}));
    QCOMPARE(clockReads, 0);  // no start-up wait
  }

  // A value the driver cannot have printed is refused, and the message
  // quotes what the file held (without the line feed that ends a value):
  // escaped, so that nothing of it acts on the terminal, and whole, so that
  // a second line does not read as a good value.
  void valuesTheDriverCannotPrintAreRefused_data() {
    // Puts the expected text in the quotes that the message uses, so a row also proves where the
    // quoted content begins and ends.
    const auto Q = [](const char* text) { return "\"" + QString::fromUtf8(text) + "\""; };
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("holds");
    QTest::newRow("not a multiple of 16") << "in0_input" << QByteArray("2001\n") << Q("2001");
    // 4096 is a multiple of 16 but would be count 256, one more than a byte register holds. The
    // highest value accepted is 255 * 16 = 4080.
    QTest::newRow("above 4080 mV") << "in1_input" << QByteArray("4096\n") << Q("4096");
    QTest::newRow("negative millivolts") << "in2_input" << QByteArray("-16\n") << Q("-16");
    QTest::newRow("not a number") << "in3_input" << QByteArray("abc\n") << Q("abc");
    QTest::newRow("empty") << "in0_input" << QByteArray("") << Q("");
    QTest::newRow("a blank before the digits") << "in0_input" << QByteArray(" 16\n") << Q(" 16");
    QTest::newRow("a control character") << "in0_input" << QByteArray("16\x1b[2J\n") << Q("16\\x1b[2J");
    QTest::newRow("two lines") << "in0_input" << QByteArray("1920\n1920\n") << Q("1920\\n1920");
    // The literal is split because a hex escape takes in all the hex digits after it: unsplit,
    // \xff20 would be read as one character code.
    QTest::newRow("no UTF-8") << "in0_input" << QByteArray("19\xff" "20\n") << Q("19\uFFFD" "20");
    // Valid temperatures are 52120 + 830 s with s from -128 to 127. This one is a single
    // millidegree off s = 0; the next two lie on the step but one s beyond either end.
    QTest::newRow("temperature off the 830 step") << "temp1_input" << QByteArray("52121\n") << Q("52121");
    QTest::newRow("temperature above s = 127") << "temp1_input" << QByteArray::number(52120 + 830 * 128) + "\n"
                                               << Q("158360");
    QTest::newRow("temperature below s = -128") << "temp1_input" << QByteArray::number(52120 - 830 * 129) + "\n"
                                                << Q("-54950");
    // Of the 40 digits the message quotes the first 32, so an overlong file cannot flood the
    // terminal.
    QTest::newRow("too long to be a value") << "temp1_input" << QByteArray(40, '1') << Q(QByteArray(32, '1').constData());
    // The ends of the 64-bit range must be refused without overflowing on the way: taking the
    // offset 52120 from the lowest long would already leave the range.
    QTest::newRow("temperature at the lowest long") << "temp1_input" << QByteArray("-9223372036854775808\n")
                                                    << Q("-9223372036854775808");
    QTest::newRow("temperature near the highest long") << "temp1_input" << QByteArray("9223372036854775000\n")
                                                       << Q("9223372036854775000");
  }
  void valuesTheDriverCannotPrintAreRefused() {
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, holds);
    const fs::path dir = Root() / "device";
    fixture::PutDriverFiles(dir, {10, 20, 30, 40}, 5);
    sensor::HwmonChip chip(dir.string());
    StderrCapture err;
    // The good read has to come first, because its counts are what the chip falls back on once a
    // file is spoilt.
    const sensor::Burst good = chip.Read();
    Put(dir / file.toStdString(), text.toStdString());
    // One bad file holds back the entire burst, so new values from the other four are never mixed
    // with an old one.
    QVERIFY(chip.Read() == good);  // the last good counts, all five of them
    QVERIFY(chip.Stale());
    const std::string said = err.Text();
    // Just one line for the one refused read; the good read before it said nothing.
    QCOMPARE(err.Lines(), 1);
    QVERIFY(said.find(file.toStdString()) != std::string::npos);
    QVERIFY2(QString::fromStdString(said).contains(" holds " + holds), said.c_str());
    QVERIFY2(said.find('\x1b') == std::string::npos, "file contents reach the terminal unfiltered");
  }

  void extremesAreAccepted_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("0 mV") << QByteArray("0\n") << 0;
    // 4080 / 16 = 255, the last count a register can hold.
    QTest::newRow("4080 mV") << QByteArray("4080\n") << 255;
    QTest::newRow("without a line feed") << QByteArray("32") << 2;
  }
  void extremesAreAccepted() {
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    // The fallbacks are values that the expectation cannot be, so a refusal fails the test: -1 is
    // no voltage count, and 0 is neither -128 nor 127 in the temperature checks below.
    QCOMPARE(int(sensor::CountFromMillivolts(text.toStdString()).value_or(-1)), count);
    QCOMPARE(int(sensor::CountFromMillidegrees(std::to_string(52120 - 830 * 128)).value_or(0)), -128);
    QCOMPARE(int(sensor::CountFromMillidegrees(std::to_string(52120 + 830 * 127)).value_or(0)), 127);
  }

  // The driver unloaded (its files gone) and loaded again, perhaps as
  // another hwmon device: stale in between, two lines on stderr, the
  // caption marked exactly as long as the readings are stale.
  void staleWhileTheDriverIsGoneAndFreshWhenItReturns() {
    const fs::path first = Root() / "class/hwmon/hwmon1/device";
    const fs::path second = Root() / "class/hwmon/hwmon4/device";
    fixture::PutDriverFiles(first, {100, 101, 102, 103}, 7);
    Put(first / "name", "sis5595\n");
    // The chip takes its time from this variable, so the test decides when the next search for the
    // driver is due and need not wait for real.
    double now = 1000;
    const std::string sysfs = Root().string();
    // The first function is how the chip finds the driver again, possibly in another directory
    // than the one it was opened with. The chip is declared before the fixture and so outlives the
    // dialog that reads from it.
    sensor::HwmonChip chip(first.string(), [sysfs] { return sensor::FindSis5595Hwmon(sysfs); },
                               [&now] { return now; });

    fixture::MonitorFixture f;
    sensor::SetChipSource(&chip);
    const CString caption = f.dlg->GetWindowText();
    // Capturing starts after the setup, so the line counts below cover only what the reads say.
    StderrCapture err;

    f.dlg->ReadSensors();
    const double good = f.dlg->m_dReading[4];
    QCOMPARE(f.dlg->GetWindowText(), caption);

    fs::remove_all(Root() / "class/hwmon/hwmon1");
    // Three failed reads in a row but one line on stderr: the loss is reported when it begins and
    // not on each tick.
    for (int i = 0; i < 3; ++i) f.dlg->ReadSensors();
    QVERIFY(chip.Stale());
    QCOMPARE(f.dlg->m_dReading[4], good);
    QCOMPARE(f.dlg->GetWindowText().str(), caption.str() + kStaleMarker);
    QCOMPARE(err.Lines(), 1);

    // The driver comes back under another number and with temperature count 9 in place of 7, so a
    // fresh reading can be told from the kept one.
    fixture::PutDriverFiles(second, {100, 101, 102, 103}, 9);
    Put(second / "name", "sis5595\n");
    f.dlg->ReadSensors();  // within the second: no new attempt yet
    QVERIFY(chip.Stale());
    // Searches are at least a second apart. The clock stood at 1000 through all the failed reads,
    // and moving it to 1001 makes the next search due.
    now += 1.0;
    f.dlg->ReadSensors();
    QVERIFY(!chip.Stale());
    QCOMPARE(f.dlg->m_dReading[4], sensor::Convert(PortBurst({100, 101, 102, 103}, 9))[4]);
    QCOMPARE(f.dlg->GetWindowText(), caption);
    // The second and last line announces the return, so an outage leaves one line at each end
    // however long it lasts.
    QCOMPARE(err.Lines(), 2);
    QVERIFY(err.Text().find("reads again") != std::string::npos);
  }

  // ---- choosing the source

  void ioportsListing_data() {
    QTest::addColumn<QString>("ioports");
    QTest::addColumn<bool>("addressesKnown");
    QTest::addColumn<bool>("listsSis5595");
    QTest::addColumn<QString>("claimedBy");
    QTest::newRow("free") << "0000-0cf7 : PCI Bus 0000:00\n  0060-0060 : keyboard\n" << true << false << "";
    QTest::newRow("sis5595") << "0000-0cf7 : PCI Bus\n  0290-0297 : sis5595\n" << true << true << "sis5595";
    // The name is listed but its range does not touch the chip's ports at 0x295 and 0x296, so
    // listsSis5595 is set while claimedBy stays empty.
    QTest::newRow("sis5595 elsewhere") << "0000-0cf7 : PCI Bus\n  0e00-0e07 : sis5595\n" << true << true << "";
    // The two boundary rows: a range that starts on the data port 0x296 claims it, while one that
    // ends at 0x294 stops just below the index port.
    QTest::newRow("overlap at the data port") << "  0296-02a0 : other\n" << true << false << "other";
    QTest::newRow("just below") << "  0280-0294 : below\n" << true << false << "";
    // The kernel prints zeros in place of addresses to a reader without the right to see them. The
    // names are still real, so the driver can be recognised, but no claim on a port can be.
    QTest::newRow("all zero, as without CAP_SYS_ADMIN")
        << "0000-0000 : PCI Bus 0000:00\n  0000-0000 : sis5595\n" << false << true << "";
    QTest::newRow("all zero, another driver") << "0000-0000 : PCI Bus\n  0000-0000 : it87\n" << false << false << "";
    // Lines that do not parse are passed over, and with none left the addresses count as unknown
    // rather than as free.
    QTest::newRow("garbage") << "not a line\n\n0290" << false << false << "";
  }
  void ioportsListing() {
    QFETCH(QString, ioports);
    QFETCH(bool, addressesKnown);
    QFETCH(bool, listsSis5595);
    QFETCH(QString, claimedBy);
    const sensor::IoportsView v = sensor::ParseIoports(ioports.toStdString());
    QCOMPARE(v.addressesKnown, addressesKnown);
    QCOMPARE(v.listsSis5595, listsSis5595);
    QCOMPARE(QString::fromStdString(v.claimedBy), claimedBy);
  }

  void sourceChoice_data() {
    QTest::addColumn<QString>("options");   // simulate, hwmon, or hwmon=RELATIVE
    QTest::addColumn<QString>("sysfs");     // device: the driver's hwmon device; module: its module only
    QTest::addColumn<QString>("ioports");   // the listing, or "unreadable"
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("says");      // a part of the note or the problem
    using K = sensor::SourceChoice::Kind;
    const QString zero = "0000-0000 : PCI Bus 0000:00\n  0000-0000 : sis5595\n";
    const QString real = "0000-0cf7 : PCI Bus 0000:00\n  0290-0297 : sis5595\n";
    const QString it87 = "0000-0cf7 : PCI Bus 0000:00\n  0290-0297 : it87\n";
    // With the driver's device present the choice is the same for a full, a zeroed and an
    // unreadable listing.
    QTest::newRow("driver, listing with addresses") << "" << "device,module" << real << int(K::Driver) << "owns";
    QTest::newRow("driver, all-zero listing") << "" << "device,module" << zero << int(K::Driver) << "owns";
    QTest::newRow("driver, unreadable listing") << "" << "device,module" << "unreadable" << int(K::Driver) << "owns";
    // A loaded module or a listed name is enough to refuse the ports, even with no device to read
    // from: the driver may be using the chip.
    QTest::newRow("module without its device") << "" << "module" << zero << int(K::Refused) << "no sis5595 hwmon";
    QTest::newRow("listed without module or device") << "" << "" << real << int(K::Refused) << "no sis5595 hwmon";
    QTest::newRow("another driver's claim") << "" << "" << it87 << int(K::Refused) << "\"it87\"";
    QTest::newRow("free ports") << "" << "" << "0000-0cf7 : PCI Bus 0000:00\n" << int(K::Ports) << "";
    // Nothing points to another user of the ports, but the listing cannot prove it either. The
    // ports are still chosen, with a note that says so.
    QTest::newRow("all-zero listing, nothing found")
        << "" << "" << "0000-0000 : PCI Bus 0000:00\n" << int(K::Ports) << "cannot be ruled out";
    QTest::newRow("unreadable listing, nothing found") << "" << "" << "unreadable" << int(K::Ports) << "cannot read";
    QTest::newRow("--hwmon finds it") << "hwmon" << "device" << "" << int(K::Driver) << "";
    QTest::newRow("--hwmon without it") << "hwmon" << "" << "" << int(K::Refused) << "modprobe sis5595";
    // A directory given by hand is used as it is: it has no name file here, and the claim of
    // another driver in the listing does not matter.
    QTest::newRow("--hwmon=DIR") << "hwmon=class/hwmon/hwmon3/device" << "" << it87 << int(K::Driver) << "";
    // The device row creates the folder "class" on the way to the device, so the path exists and
    // is refused for the missing attribute file.
    QTest::newRow("--hwmon=DIR lacking a file") << "hwmon=class" << "device" << "" << int(K::Refused) << "in0_input";
    QTest::newRow("--simulate whatever is there") << "simulate" << "device,module" << it87 << int(K::Simulated) << "";
  }
  void sourceChoice() {
    QFETCH(QString, options);
    QFETCH(QString, sysfs);
    QFETCH(QString, ioports);
    QFETCH(int, kind);
    QFETCH(QString, says);
    const fs::path device = Root() / "class/hwmon/hwmon3/device";
    if (sysfs.contains("device")) {
      fixture::PutDriverFiles(device, {1, 2, 3, 4}, 0);
      Put(device / "name", "sis5595\n");
    }
    if (sysfs.contains("module")) fs::create_directories(Root() / "module/sis5595");
    if (options.startsWith("hwmon=")) fixture::PutDriverFiles(device, {1, 2, 3, 4}, 0);
    // For "unreadable" no file is written, so opening the listing fails. An empty text does write
    // one, which is a listing with no entries.
    if (ioports != "unreadable") Put(Root() / "ioports", ioports.toStdString());

    sensor::SourceRequest request;
    request.simulate = options == "simulate";
    request.hwmon = options.startsWith("hwmon");
    if (options.startsWith("hwmon=")) request.hwmonDir = (Root() / options.mid(6).toStdString()).string();
    const sensor::SourceChoice c = sensor::ChooseSource(request, {Root().string(), (Root() / "ioports").string()});
    QCOMPARE(int(c.kind), kind);
    // The three texts are joined, so a row need not say which of them carries its words. An empty
    // expectation matches any text and leaves only the kind to be checked.
    const QString text = QString::fromStdString(c.note + c.problem + c.remedy);
    QVERIFY2(text.contains(says), qPrintable(text));
    if (c.kind == sensor::SourceChoice::Kind::Driver)
      QCOMPARE(QString::fromStdString(c.driverDir), QString::fromStdString(device.string()));
    // A refusal has to tell the user what to do next, whatever its cause.
    if (c.kind == sensor::SourceChoice::Kind::Refused) QVERIFY(!c.remedy.empty());
  }

  // What a start on the port path says when its helper cannot serve.
  void portRefusals_data() {
    // Outcome and stage travel as int because a data column needs a type known to Qt's meta-type
    // system; the test casts them back.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("stage");  // the helper's refused stage
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("lockdown");  // the kernel's lockdown file, or empty for none
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("remedy");
    QTest::addColumn<int>("status");
    using O = sensor::HelperStart::Outcome;
    using namespace privilege;
    QTest::newRow("no right: the helper's setcap") << int(O::NoPortRight) << int(kStagePorts) << EPERM << ""
                                                  << "lacks the CAP_SYS_RAWIO"
                                                  << "setcap cap_sys_rawio+ep /usr/libexec/hevik/hevik-ports" << 3;
    QTest::newRow("no right: the helper's group too") << int(O::NoPortRight) << int(kStagePorts) << EPERM << ""
                                                      << "lacks the CAP_SYS_RAWIO"
                                                      << "chown root:hevik-ports /usr/libexec/hevik/hevik-ports" << 3;
    // The kernel lists all lockdown modes and puts the active one in brackets. With [none] active
    // the missing capability is the cause, so the remedy stays setcap; in the next row [integrity]
    // is, and setcap would not help.
    QTest::newRow("no right, lockdown off") << int(O::NoPortRight) << int(kStagePorts) << EPERM
                                            << "[none] integrity confidentiality" << "lacks the CAP_SYS_RAWIO"
                                            << "setcap" << 3;
    QTest::newRow("locked down") << int(O::NoPortRight) << int(kStagePorts) << EPERM
                                 << "none [integrity] confidentiality" << "locked down (integrity mode)"
                                 << "modprobe sis5595" << 3;
    // ENOSYS means that the kernel offers no port access at all, so the advice turns to the
    // driver.
    QTest::newRow("no port access in this kernel") << int(O::NoPortRight) << int(kStagePorts) << ENOSYS << ""
                                                   << "gives no program access to I/O ports" << "--hwmon" << 3;
    QTest::newRow("missing helper") << int(O::Missing) << int(kStageNone) << ENOENT << "" << "is missing"
                                    << "Install" << 3;
    // The only row with exit status 4; the others end with 3. Its empty problem text matches
    // anything, so the remedy and the status are what it checks.
    QTest::newRow("a helper that cannot lock itself down") << int(O::NotLockedDown) << int(kStageSeccomp) << 0 << ""
                                                           << "" << "lock" << 4;
    QTest::newRow("the driver's module is loaded") << int(O::ChipInUse) << int(kStageDriverModule) << 0 << ""
                                                   << "driver is loaded and owns the chip" << "modprobe -r sis5595"
                                                   << 3;
    QTest::newRow("the driver's hwmon device") << int(O::ChipInUse) << int(kStageDriverDevice) << 0 << ""
                                               << "driver is loaded and owns the chip" << "--hwmon" << 3;
    QTest::newRow("sysfs cannot tell") << int(O::ChipInUse) << int(kStageDriverModule) << ENOENT << ""
                                       << "is missing" << "sysfs is mounted" << 3;
    // For a held chip the error field carries the holder's process id instead of an errno. The
    // test gives its own id, so that the user name can be looked up and compared.
    QTest::newRow("another helper on the chip") << int(O::ChipInUse) << int(kStageChipHeld) << int(getpid()) << ""
                                                << QString("a port helper of user %1 (pid %2) is reading the chip")
                                                       .arg(getpwuid(getuid())->pw_name)
                                                       .arg(getpid())
                                                << "Close the Hevik of that port helper" << 3;
    // The id lies far above the highest one Linux hands out, so there is no such process and no
    // user to name; the message falls back to the id alone.
    QTest::newRow("a helper that has ended") << int(O::ChipInUse) << int(kStageChipHeld) << 0x7ffffff0 << ""
                                             << QString("another port helper (pid %1) is reading").arg(0x7ffffff0)
                                             << "Close the Hevik" << 3;
    // An id of 0 stands for an unknown holder, and the message then leaves out both user and id.
    QTest::newRow("a holder it cannot tell") << int(O::ChipInUse) << int(kStageChipHeld) << 0 << ""
                                             << "another port helper is reading the chip" << "Close the Hevik" << 3;
    // The same stage with two errors and two remedies: EPERM leads to the helper's mode and group,
    // ENOENT to creating the group.
    QTest::newRow("its lock not taken") << int(O::ChipInUse) << int(kStageChipLock) << EPERM << ""
                                        << "is missing" << "chmod 2755 /usr/libexec/hevik/hevik-ports" << 3;
    QTest::newRow("its lock file missing") << int(O::ChipInUse) << int(kStageChipLock) << ENOENT << ""
                                           << "is missing" << "addgroup --system" << 3;
  }
  void portRefusals() {
    QFETCH(int, outcome);
    QFETCH(int, stage);
    QFETCH(int, error);
    QFETCH(QString, lockdown);
    QFETCH(QString, problem);
    QFETCH(QString, remedy);
    QFETCH(int, status);
    // Only rows that name a mode get the file; the others look like a kernel without lockdown
    // support.
    if (!lockdown.isEmpty()) Put(Root() / "kernel/security/lockdown", lockdown.toStdString() + "\n");
    sensor::HelperStart start;
    start.outcome = static_cast<sensor::HelperStart::Outcome>(outcome);
    start.stage = static_cast<char>(stage);
    start.error = error;
    // The text that the start itself reports. Rows that expect "is missing" show that it is passed
    // on unchanged; the others show that a more exact one takes its place.
    start.problem = "the port helper /usr/libexec/hevik/hevik-ports is missing";
    const sensor::Refusal r = sensor::PortRefusal(start, "/usr/libexec/hevik/hevik-ports", Root().string());
    QVERIFY2(QString::fromStdString(r.problem).contains(problem), r.problem.c_str());
    QVERIFY2(QString::fromStdString(r.remedy).contains(remedy), r.remedy.c_str());
    QCOMPARE(r.exitStatus, status);
    if (error == ENOSYS) QVERIFY2(r.remedy.find("setcap") == std::string::npos, "setcap cannot help without ports");
  }
};

// A full application with widget support is needed, because the stale test builds the monitor's
// dialog.
QTEST_MAIN(TestSource)
#include "test_source.moc"
