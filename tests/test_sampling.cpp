// The heartbeat: timer ticks, the sample history, the reading panels and the
// elapsed time.
// Covers: monitor/Sampling.cpp, monitor/Panels.cpp, monitor/PanelText.h,
// and a long run on chip/SimulatedSis5595.cpp.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "fixture/Fixture.h"
#include "monitor/PanelText.h"
#include "res/ResourceIds.h"

using fixture::MonitorFixture;

namespace {

// Fills the history with marks: slot j of channel c holds 1000 c + j.
void MarkHistory(CMonitorDlg& d, int n) {
  // The count is set apart from the data: all 100 slots get a mark whatever n is, so a write at or
  // past the count shows too.
  d.m_nSamples = n;
  for (int c = 0; c < 5; ++c)
    for (int j = 0; j < 100; ++j) d.m_dHistory[c][j] = 1000.0 * c + j;
}

// Scans the status file word by word and returns the number after "VmRSS:". A file that cannot be
// opened, or has no such entry, gives 0.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
  }
  return 0;
}

}  // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the rows that its
// partner then fetches, one run a row. Tests that need a dialog build their own fixture, so no
// history carries over from one to the next.
class TestSampling : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { fixture::NameApplication(); }

  // Timer 1 commits: the readings land in slot n and the count becomes n + 1. Timer 2 is
  // provisional: they land in the same slot but the count stays, so the next tick overwrites them.
  void historyFollowsCommitsAndProvisionalTicks_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("timer");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("slot");     // where the readings land
    QTest::addColumn<bool>("shifted");
    for (int n : {0, 1, 50, 98, 99}) {
      QTest::addRow("%d, commit", n) << n << 1 << n + 1 << n << false;
      QTest::addRow("%d, one-second tick", n) << n << 2 << n << n << false;
    }
    // A full history has no free slot, so it moves down by one and the readings land in slot 99.
    // The provisional tick then leaves the count at 99, because its slot is not committed.
    QTest::newRow("100, commit") << 100 << 1 << 100 << 99 << true;
    QTest::newRow("100, one-second tick") << 100 << 2 << 99 << 99 << true;
  }
  void historyFollowsCommitsAndProvisionalTicks() {
    QFETCH(int, before);
    QFETCH(int, timer);
    QFETCH(int, after);
    QFETCH(int, slot);
    QFETCH(bool, shifted);
    MonitorFixture f;
    MarkHistory(*f.dlg, before);
    f.ports.burst = {100, 100, 100, 100, 0, 0, 0, 0, 0, 0};
    f.dlg->OnTimer(static_cast<UINT_PTR>(timer));
    QCOMPARE(f.dlg->m_nSamples, after);
    for (int c = 0; c < 5; ++c) {
      QCOMPARE(f.dlg->m_dHistory[c][slot], c < 4 ? 100 * sensor::Convert({100, 100, 100, 100})[c] / 100
                                                 : sensor::Convert({})[4]);
      const int kept = shifted ? 99 : before;  // slots below this keep committed samples
      // After a shift slot j holds the old mark j + 1, so slot 0 of channel 2 goes from 2000 to
      // 2001.
      for (int j = 0; j < std::min(kept, slot); ++j)
        QCOMPARE(f.dlg->m_dHistory[c][j], 1000.0 * c + (shifted ? j + 1 : j));
    }
  }

  // Commit k carries count k on channel 0, at 0.016 V a count, so a slot tells which commit filled
  // it. After k = 100 the count 0 has dropped out: slot 0 holds count 1 and slot 99 holds count
  // 100.
  void hundredthCommitFillsAndTheNextShifts() {
    MonitorFixture f;
    for (int k = 0; k < 101; ++k) {
      f.ports.burst[0] = static_cast<std::uint8_t>(k);
      f.dlg->OnTimer(1);
      if (k == 99) {
        QCOMPARE(f.dlg->m_nSamples, 100);
        QCOMPARE(f.dlg->m_dHistory[0][0], 0.0);
      }
    }
    QCOMPARE(f.dlg->m_nSamples, 100);
    QCOMPARE(f.dlg->m_dHistory[0][0], 1 * 0.016);
    QCOMPARE(f.dlg->m_dHistory[0][99], 100 * 0.016);
  }

  void twoOneSecondTicksInARowShiftOnce() {
    MonitorFixture f;
    MarkHistory(*f.dlg, 100);
    f.dlg->OnTimer(2);
    QCOMPARE(f.dlg->m_nSamples, 99);
    QCOMPARE(f.dlg->m_dHistory[0][0], 1.0);
    // The first tick left the count at 99, so this one has room and rewrites slot 99. The commit
    // below takes the same slot, which is why it does not shift either.
    f.dlg->OnTimer(2);
    QCOMPARE(f.dlg->m_nSamples, 99);
    QCOMPARE(f.dlg->m_dHistory[0][0], 1.0);  // no second shift
    f.dlg->OnTimer(1);
    QCOMPARE(f.dlg->m_nSamples, 100);
    QCOMPARE(f.dlg->m_dHistory[0][0], 1.0);
  }

  void foreignTimerOnlyRedraws() {
    MonitorFixture f;
    MarkHistory(*f.dlg, 40);
    const size_t reads = f.ports.log.size();
    f.dlg->OnTimer(7);
    QCOMPARE(f.dlg->m_nSamples, 40);
    QCOMPARE(f.dlg->m_dHistory[2][40], 2040.0);
    // One index write and ten data reads: a tick from an unknown timer still reads the chip, but
    // fills no history slot and writes no elapsed time.
    QCOMPARE(f.ports.log.size(), reads + 11);
    QCOMPARE(static_cast<QLabel*>(f.Item(IDC_ELAPSED)->Widget())->text(), QString());
  }

  void slotPositions() {
    MonitorFixture f;
    f.dlg->m_nLeft = 10;
    f.dlg->m_nPlotW = 250;
    // A hundred slots share 250 pixels, 2.5 each, and the position is cut to a whole pixel: slot 1
    // is 10 + 2.5, so 12, and slot 99 is 10 + 247.5, so 257.
    f.dlg->TakeSample(-1);
    QCOMPARE(f.dlg->m_xPos[0], 10);
    QCOMPARE(f.dlg->m_xPos[1], 12);
    QCOMPARE(f.dlg->m_xPos[2], 15);
    QCOMPARE(f.dlg->m_xPos[3], 17);
    QCOMPARE(f.dlg->m_xPos[99], 257);
  }

  void panelTexts_data() {
    QTest::addColumn<double>("reading");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    for (const char* locale : {"C", fixture::kCommaLocale}) {
      // The number takes at least five places between two blanks. 4.08 is padded to fit; 157.51
      // and -54.11 need six and widen the text instead of losing a digit.
      QTest::addRow("4.08 %s", locale) << 4.08 << "  4.08 " << locale;
      QTest::addRow("16.32 %s", locale) << 16.32 << " 16.32 " << locale;
      QTest::addRow("hottest %s", locale) << 157.5103734439834 << " 157.51 " << locale;
      QTest::addRow("coldest %s", locale) << -54.10788381742739 << " -54.11 " << locale;
    }
  }
  // The reading keeps its decimal point under a locale with a decimal comma.
  void panelTexts() {
    QFETCH(double, reading);
    QFETCH(QString, text);
    QFETCH(QString, locale);
    const fixture::ScopedNumericLocale numeric(qPrintable(locale));
    if (!numeric.ok()) QSKIP(qPrintable(locale + " is not generated (locales: add it to /etc/locale.gen, run locale-gen)"));
    char buffer[32];
    FormatPanelText(reading, buffer, sizeof buffer);
    QCOMPARE(QString(buffer), text);
  }

  void panelTextIsCentredWithTruncation() {
    // Half the spare room goes before the text, cut toward zero: (54 - 49) / 2 gives 2. A text
    // wider than its panel gives (54 - 57) / 2 = -1, where rounding down would give -2.
    QCOMPARE(PanelTextOrigin({54, 24}, {49, 16}).x, 2);
    QCOMPARE(PanelTextOrigin({54, 24}, {49, 16}).y, 4);
    QCOMPARE(PanelTextOrigin({54, 24}, {57, 16}).x, -1);
  }

  void panelsAreFramedInTheirChannelColour() {
    MonitorFixture f;
    f.dlg->OnTimer(1);
    for (const ChannelInfo& ch : kChannelRows) {
      const QImage& surface = *f.Item(ch.panel)->ClientSurface();
      QCOMPARE(raster::FromRgb(surface.pixel(0, 0)), ch.colour);
      QCOMPARE(raster::FromRgb(surface.pixel(1, 1)), ch.colour);  // the pen is 2 pixels wide
      QCOMPARE(raster::FromRgb(surface.pixel(surface.width() - 1, surface.height() - 1)), ch.colour);
    }
  }

  // With watching on, a panel in alarm carries a red and a black ring inside
  // its frame; the others, and every panel without watching, stay as they are.
  void panelsInAlarmCarryTheAlarmRings() {
    MonitorFixture f;
    f.dlg->m_inAlarm = [](int channel) { return channel == 0 || channel == 4; };
    f.dlg->OnTimer(1);
    for (int c = 0; c < kChannelCount; ++c) {
      const QImage& surface = *f.Item(kChannelRows[c].panel)->ClientSurface();
      // Going in from the left edge at mid height, pixels 0 and 1 are the frame, 2 is the red ring
      // and 3 the black one.
      const int mid = surface.height() / 2;
      QCOMPARE(raster::FromRgb(surface.pixel(0, mid)), kChannelRows[c].colour);  // the channel's own frame stays
      if (c == 0 || c == 4) {
        QCOMPARE(raster::FromRgb(surface.pixel(2, mid)), RGB(255, 0, 0));
        QCOMPARE(raster::FromRgb(surface.pixel(3, mid)), RGB(0, 0, 0));
        QCOMPARE(raster::FromRgb(surface.pixel(surface.width() / 2, surface.height() - 3)), RGB(255, 0, 0));
      } else {
        QCOMPARE(raster::FromRgb(surface.pixel(2, mid)), RGB(255, 255, 255));
      }
    }
  }

  void elapsedText_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // Hours are not wrapped at 24 and may take three digits. Before the start each part carries
    // its own sign, as C++ division cuts toward zero: -61 is 0 hours, -1 minute and -1 second.
    const std::pair<int, const char*> rows[] = {
        {0, "00:00:00"},      {59, "00:00:59"},       {60, "00:01:00"},        {3599, "00:59:59"},
        {3600, "01:00:00"},   {3725, "01:02:05"},     {86400, "24:00:00"},     {360000, "100:00:00"},
        {3599999, "999:59:59"}, {-1, "00:00:-1"},     {-61, "00:-1:-1"},       {-3601, "-1:00:-1"}};
    for (const auto& [s, t] : rows) QTest::addRow("%d", s) << s << QString(t);
  }
  void elapsedText() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    MonitorFixture f;
    // The clock must stand still here, or a step between setting and reading it would show another
    // second.
    f.clock.stepEvery = 0;
    f.clock.now = f.dlg->m_tStart + seconds;
    f.dlg->UpdateElapsed();
    QCOMPARE(f.dlg->m_strElapsed.ToQString(), "経過時間 " + text);
    QCOMPARE(static_cast<QLabel*>(f.Item(IDC_ELAPSED)->Widget())->text(), "経過時間 " + text);
  }

  void oneSecondUpdateRewritesFieldAndButtons() {
    MonitorFixture f;
    auto* edit = static_cast<QPlainTextEdit*>(f.Item(IDC_INTERVAL)->Widget());
    auto* vio = static_cast<QPushButton*>(f.Item(IDC_CHECK_VIO)->Widget());
    // The typed text has the same value as m_nInterval below and differs only in form, so the test
    // sees the field rewritten even when the number is unchanged.
    edit->setPlainText(" 0700");
    vio->setChecked(false);
    f.dlg->m_nInterval = 700;
    f.dlg->OnTimer(2);
    QCOMPARE(edit->toPlainText(), QString("700"));
    QVERIFY(vio->isChecked());
  }

  void soakLeavesNothingBehind() {
    double seconds = 0;  // half a second a tick: the temperature sweeps its band many times
    // A device that keeps no log, from an empty history; the elapsed time moves on too.
    fixture::SimulatedMonitorFixture f(11, [&] { return seconds; }, /*samples=*/0);
    f.clock.stepEvery = 2;
    QCoreApplication::processEvents();  // the first paint makes the Vio button's brush
    // The baseline for the leak checks, taken only after the first paint, because the brush made
    // there stays alive.
    const gdi::LiveCounts live = gdi::Live();
    long rssAfterWarmUp = 0;
    for (int tick = 0; tick < 100000; ++tick) {
      seconds = tick * 0.5;
      // Two commits, then a provisional tick, so a full history keeps going from 100 to 99 and
      // back. The last tick, 99999, is a commit, which is why the count ends at 100.
      f.dlg->OnTimer(tick % 3 == 2 ? 2 : 1);
      // By now the history is long full and its growth is no longer part of the measurement.
      if (tick == 2000) rssAfterWarmUp = ResidentKiB();
      if (tick % 100 == 0) QCoreApplication::processEvents();  // as the running program does between ticks
      if (tick % 10000 == 0) QCOMPARE(gdi::Live(), live);
    }
    QCOMPARE(gdi::Live(), live);
    QCOMPARE(f.dlg->m_nSamples, 100);
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer holds freed memory back on purpose
    // Some 98000 ticks lie between the two measurements, so the 2048 KiB limit catches a steady
    // leak of about 22 bytes a tick.
    const long growth = ResidentKiB() - rssAfterWarmUp;
    QVERIFY2(growth < 2048, qPrintable(QString("resident memory grew by %1 KiB").arg(growth)));
#else
    (void)rssAfterWarmUp;
#endif
  }
};

QTEST_MAIN(TestSampling)
#include "test_sampling.moc"
