// The chip's port traffic, the conversion of counts, the start-up wait and the
// simulated chip.
// Covers: sensor/PortChip.cpp, chip/PortIo.h, chip/Sis5595.cpp,
// chip/SimulatedSis5595.cpp.
#include <QTest>
#include <bit>
#include <cmath>
#include <ctime>

#include "fixture/Fixture.h"
#include "chip/SimulatedSis5595.h"

using fixture::FakeClock;
using fixture::RecordingPorts;
using Access = RecordingPorts::Access;

namespace {

// Compares the bit patterns, since QCOMPARE allows doubles a small tolerance and == takes 0.0 and
// -0.0 as equal.
bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The index is written once and the data port then read ten times: the chip moves its index on by
// itself after each read.
std::vector<Access> BurstTraffic() {
  std::vector<Access> t{{'o', 0x295, 0x60}};
  for (int k = 0; k < 10; ++k) t.push_back({'i', 0x296, 0});
  return t;
}

sensor::Burst Uniform(std::int16_t v) {
  sensor::Burst b;
  b.fill(v);
  return b;
}

}  // namespace

class TestSensor : public QObject {
  Q_OBJECT

 private slots:
  void firstCallStartsTheMonitorOnceThenOnlyReads() {
    FakeClock clock;
    // The clock has to move on as it is read, because the first Read waits for a later second and
    // would not return on a clock that stands still.
    clock.stepEvery = 3;
    clock.Install();
    RecordingPorts ports;
    sensor::PortChip chip(ports);
    QVERIFY(!chip.Started());
    chip.Read();
    // Register 0x40 is selected and 0x01 written to it, which sets the start bit; the burst may
    // only follow after that.
    std::vector<Access> expected{{'o', 0x295, 0x40}, {'o', 0x296, 0x01}};
    for (const Access& a : BurstTraffic()) expected.push_back(a);
    QVERIFY(ports.log == expected);
    QVERIFY(chip.Started());

    ports.log.clear();
    const int readsBefore = clock.reads;
    chip.Read();
    QVERIFY(ports.log == BurstTraffic());
    QCOMPARE(clock.reads, readsBefore);  // no wait on later calls
  }

  void startupWaitEndsWhenTheSecondsMoveOnAndOutlastsAClockSetBack() {
    // t0 = 100, then the clock is set back to 90 for a while, then reaches 101.
    std::vector<std::time_t> readings{100, 100, 100, 90, 90, 95, 100, 101, 101};
    size_t at = 0;
    RecordingPorts ports;
    sensor::PortChip chip(ports);
    {
      fixture::ScopedClock clock([&] { return readings[std::min(at++, readings.size() - 1)]; });
      chip.Read();
    }
    QCOMPARE(at, size_t{8});  // the wait ended at the first reading of 101
  }

  // On the real clock the wait ends in the second after it began, and
  // sleeps: spinning on the clock would burn up to a second of CPU.
  void startupWaitOnTheRealClockSleeps() {
    RecordingPorts ports;
    sensor::PortChip chip(ports);
    const std::time_t before = std::time(nullptr);
    timespec cpu0{}, cpu1{};
    // Process CPU time stands still while the process sleeps, so it tells a sleeping wait from a
    // spinning one although both last equally long.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    chip.Read();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const std::time_t after = std::time(nullptr);
    QVERIFY(after >= before + 1);
    // The second of slack allows for the clock passing another second boundary between the two
    // calls of time.
    QVERIFY(after <= before + 2);
    const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    QVERIFY2(cpuMs < 50, qPrintable(QString("the wait used %1 ms of CPU").arg(cpuMs)));
  }

  void conversionIsExactToTheBit_data() {
    QTest::addColumn<int>("b7");
    QTest::addColumn<double>("degrees");
    // Byte 7 is a signed count with about 0.83 degrees a step around 52.116 at zero. So 0x7F is
    // 127 steps up and the hottest reading, 0x80 is 128 steps down and the coldest, and 0xFF is
    // one step below zero.
    QTest::newRow("0x00") << 0x00 << 52.116182572614115;
    QTest::newRow("0x01") << 0x01 << 52.94605809128631;
    QTest::newRow("0x7F") << 0x7F << 157.5103734439834;
    QTest::newRow("0x80") << 0x80 << -54.10788381742739;
    QTest::newRow("0xFF") << 0xFF << 51.28630705394191;
  }
  void conversionIsExactToTheBit() {
    QFETCH(int, b7);
    QFETCH(double, degrees);
    sensor::Burst b{};
    b[7] = static_cast<std::int16_t>(b7);
    QVERIFY2(SameBits(sensor::Convert(b)[4], degrees), qPrintable(QString::number(sensor::Convert(b)[4], 'g', 17)));
  }

  void voltageRangesEndExactly() {
    const sensor::Readings zero = sensor::Convert(Uniform(0));
    const sensor::Readings full = sensor::Convert(Uniform(255));
    // Full scale is 255 steps: 255 * 0.016 = 4.08 on the first two channels and 255 * 0.064 =
    // 16.32 on the fourth.
    const double fullVolts[4] = {4.08, 4.08, 6.845637583892617, 16.32};
    for (int c = 0; c < 4; ++c) {
      QVERIFY(SameBits(zero[c], 0.0));
      QVERIFY2(SameBits(full[c], fullVolts[c]), qPrintable(QString::number(full[c], 'g', 17)));
    }
    QVERIFY(SameBits(zero[4], 52.116182572614115));  // a port that reads 0x00 everywhere
    QVERIFY(SameBits(full[4], 51.28630705394191));   // one where nothing answers
    // Each voltage is one multiplication by the stored constant, not a division.
    for (int count = 0; count < 256; ++count) {
      sensor::Burst b{};
      b[2] = static_cast<std::int16_t>(count);
      QVERIFY(SameBits(sensor::Convert(b)[2], count * 0.026845637583892617));
    }
  }

  // Convert uses bytes 0 to 3 and 7 only; the others may hold anything the chip returns without
  // moving a reading by a single bit.
  void unusedBytesChangeNothing() {
    sensor::Burst b{10, 20, 30, 40, 0, 0, 0, 5, 0, 0};
    const sensor::Readings base = sensor::Convert(b);
    for (int k : {4, 5, 6, 8, 9}) {
      sensor::Burst changed = b;
      changed[static_cast<size_t>(k)] = 0xAB;
      QVERIFY(sensor::Convert(changed) == base);
    }
  }

  void simulatedChipStepsItsIndexAndNeedsTheStartBit() {
    double t = 0;
    sensor::SimulatedSis5595 chip(7, [&] { return t; });
    chip.Out8(0x295, 0x60);
    // The index advances even while the values read 0: ten reads take it from 0x60 to 0x6A. It
    // does not return by itself, so 0x60 is written again before the second burst.
    for (int k = 0; k < 10; ++k) QCOMPARE(chip.In8(0x296), std::uint8_t{0});  // not started: value registers read 0
    QCOMPARE(chip.Index(), std::uint8_t{0x6A});
    chip.Out8(0x295, 0x40);
    chip.Out8(0x296, 0x01);
    QVERIFY(chip.Started());
    chip.Out8(0x295, 0x60);
    for (int k = 0; k < 10; ++k) QCOMPARE(chip.In8(0x296), chip.ValueAt(k, t));
    QCOMPARE(chip.Index(), std::uint8_t{0x6A});
  }

  void simulatedChipIsDeterministicAndPlausible() {
    // The clocks given here do not matter, because ValueAt is handed its time directly. Equal
    // seeds must agree at each step; another seed has to differ at least once.
    sensor::SimulatedSis5595 a(42, [] { return 0.0; }), b(42, [] { return 0.0; }), other(43, [] { return 0.0; });
    bool differs = false;
    double tMin = 1e9, tMax = -1e9;
    // 2400 steps of 0.1 s make 240 s, long enough for the temperature to come near both ends of
    // its band, which the last check demands.
    for (int step = 0; step < 2400; ++step) {
      const double t = step * 0.1;
      sensor::Burst burst{};
      for (int k = 0; k < 10; ++k) {
        QCOMPARE(a.ValueAt(k, t), b.ValueAt(k, t));
        differs |= a.ValueAt(k, t) != other.ValueAt(k, t);
        burst[static_cast<size_t>(k)] = a.ValueAt(k, t);
      }
      const sensor::Readings r = sensor::Convert(burst);
      QVERIFY(std::abs(r[0] - 2.0) < 0.05 && std::abs(r[1] - 3.3) < 0.05);
      QVERIFY(std::abs(r[2] - 5.0) < 0.05 && std::abs(r[3] - 12.0) < 0.1);
      tMin = std::min(tMin, r[4]);
      tMax = std::max(tMax, r[4]);
    }
    QVERIFY(differs);
    QVERIFY2(tMin >= 39.0 && tMin < 42.0 && tMax > 58.0 && tMax <= 61.0,
             qPrintable(QString("temperature ran %1..%2").arg(tMin).arg(tMax)));
  }
};

// No widget is used here, so a core application without a display connection is enough.
QTEST_GUILESS_MAIN(TestSensor)
#include "test_sensor.moc"
