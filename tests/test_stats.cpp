// The session's figures (--stats): the accumulator over committed samples,
// the report's lines, and a session on the driver path whose box agrees with
// its log row for row.
// Covers: monitor/SessionStats.cpp, monitor/StatsDlg.cpp, app/StatsSetup.cpp,
// the system-menu item of monitor/MonitorDlg.cpp.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <clocale>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "app/StatsSetup.h"
#include "app/Startup.h"
#include "fixture/Fixture.h"
#include "monitor/SessionStats.h"
#include "sensor/driver/HwmonChip.h"
#include "watch/CsvLog.h"
#include "watch/Watcher.h"

namespace {

// One committed sample of a session: at `t` seconds, fresh with the given
// Vcore count (the other channels follow it), or stale.
struct Step {
  double t;
  int vcore;  // -1: stale
};

sensor::Sample SampleOf(int vcore, bool stale) {
  sensor::Burst b{};
  b[0] = static_cast<std::uint8_t>(vcore);
  b[1] = 206;
  b[2] = static_cast<std::uint8_t>(vcore + 60);
  b[3] = 188;
  b[7] = static_cast<std::uint8_t>(vcore % 50);
  return {b, sensor::Convert(b), stale, "driver"};
}

// The driver's files for registers (v, 206, v + 60, 188) and s = v % 50, as
// the kernel prints them.
void WriteChip(const std::string& dir, int v) {
  const int mv[4] = {16 * v, 16 * 206, 16 * (v + 60), 16 * 188};
  for (int c = 0; c < 4; ++c) std::ofstream(dir + "/in" + std::to_string(c) + "_input") << mv[c] << "\n";
  std::ofstream(dir + "/temp1_input") << 830 * (v % 50) + 52120 << "\n";
}

std::vector<std::string> Lines(const QString& text) {
  std::vector<std::string> out;
  for (const QString& l : text.split(QLatin1Char('\n'))) out.push_back(l.toStdString());
  return out;
}

std::string Fixed2(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

QWidget* StatsBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == QStringLiteral("測定統計 Hevik")) return w;
  return nullptr;
}

QString BoxText(int id) {
  QWidget* box = StatsBox();
  CWnd* wnd = box ? CWnd::FromWidget(box) : nullptr;
  CWnd* item = wnd ? wnd->GetDlgItem(id) : nullptr;
  return item ? QString::fromUtf8(static_cast<const char*>(item->GetWindowText())) : QString();
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class TestStats : public QObject {
  Q_OBJECT

 private slots:
  // Fresh samples count; a stale one counts nothing and its spell's time runs
  // from its first stale sample to the next fresh one (or to now).
  void figuresOverASession_data() {
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::addColumn<double>("resetAt");  // < 0: no reset
    QTest::addColumn<long long>("count");
    QTest::addColumn<int>("minCount");
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<double>("meanCount");
    QTest::addColumn<long long>("staleSamples");
    QTest::addColumn<double>("staleSeconds");  // at t = 100
    QTest::newRow("fresh only") << std::vector<Step>{{1, 125}, {2, 120}, {3, 130}} << -1.0 << 3LL << 120 << 130
                                << 125.0 << 0LL << 0.0;
    QTest::newRow("a stale spell counts nothing, its time does")
        << std::vector<Step>{{1, 125}, {2, -1}, {3, -1}, {7, 131}, {8, 119}} << -1.0 << 3LL << 119 << 131 << 125.0
        << 2LL << 5.0;
    QTest::newRow("two spells add up")
        << std::vector<Step>{{1, -1}, {2, 100}, {10, -1}, {11, -1}, {14, 110}} << -1.0 << 2LL << 100 << 110 << 105.0
        << 3LL << 5.0;
    QTest::newRow("a spell still on runs to now")
        << std::vector<Step>{{1, 125}, {90, -1}} << -1.0 << 1LL << 125 << 125 << 125.0 << 1LL << 10.0;
    QTest::newRow("a reset forgets, and a spell on at it counts from it")
        << std::vector<Step>{{1, 200}, {2, -1}, {6, -1}, {10, 120}, {11, 122}} << 6.0 << 2LL << 120 << 122 << 121.0
        << 0LL << 4.0;
    QTest::newRow("stale throughout: no figures")
        << std::vector<Step>{{0, -1}, {50, -1}} << -1.0 << 0LL << 0 << 0 << 0.0 << 2LL << 100.0;
  }
  void figuresOverASession() {
    QFETCH(std::vector<Step>, steps);
    QFETCH(double, resetAt);
    SessionStats stats(0);
    sensor::Sample last = SampleOf(125, false);
    bool reset = resetAt < 0;
    for (const Step& s : steps) {
      if (!reset && s.t > resetAt) stats.Reset(resetAt), reset = true;
      last = s.vcore < 0 ? sensor::Sample{last.counts, last.readings, true, "driver"} : SampleOf(s.vcore, false);
      stats.Add(last, s.t);
    }
    QFETCH(long long, count);
    QFETCH(long long, staleSamples);
    QFETCH(double, staleSeconds);
    for (int ch = 0; ch < sensor::kChannelCount; ++ch) QCOMPARE(stats.Channel(ch).count, count);
    QCOMPARE(stats.StaleSamples(), staleSamples);
    QCOMPARE(stats.StaleSeconds(100), staleSeconds);
    if (count == 0) {
      QVERIFY(FormatStatsReport(stats, 100).find("Vcore  min - V  max - V  mean - V  (0 samples)") == 0);
      return;
    }
    QFETCH(int, minCount);
    QFETCH(int, maxCount);
    QFETCH(double, meanCount);
    const ChannelStats& vcore = stats.Channel(0);
    QCOMPARE(vcore.min, minCount * sensor::kCoreScale);
    QCOMPARE(vcore.max, maxCount * sensor::kCoreScale);
    QVERIFY(std::abs(vcore.Mean() - meanCount * sensor::kCoreScale) < 1e-12);
    QCOMPARE(stats.Channel(2).min, (minCount + 60) * sensor::kFiveVoltScale);
  }

  // The lines as printed, with a '.' whatever the numeric locale.
  void reportLinesInTheCLocalesNumbers() {
    SessionStats stats(0);
    stats.Add(SampleOf(124, false), 1);
    stats.Add(SampleOf(127, false), 2);
    stats.Add(SampleOf(127, true), 3);
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const std::string report = FormatStatsReport(stats, 4.3);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german) qWarning("no de_DE.UTF-8 locale here: the report is checked in the C locale only");
    QCOMPARE(report, std::string("Vcore  min 1.98 V  max 2.03 V  mean 2.01 V  (2 samples)\n"
                                 "Vio  min 3.30 V  max 3.30 V  mean 3.30 V  (2 samples)\n"
                                 "5Volt  min 4.94 V  max 5.02 V  mean 4.98 V  (2 samples)\n"
                                 "12Volt  min 12.03 V  max 12.03 V  mean 12.03 V  (2 samples)\n"
                                 "Chip Temp  min 72.03 deg  max 74.52 deg  mean 73.28 deg  (2 samples)\n"
                                 "stale  1.3 s of 4.3 s  (1 samples)\n"));
  }

  // A session on the driver path whose values step, with a stale spell (a
  // file gone for a while): the box, opened from the system menu, shows per
  // channel the lowest, highest and mean of the log's fresh rows, to the
  // hundredth, and the count of those rows; provisional ticks count nothing;
  // the reset empties it; the box goes with the window.
  void boxAgreesWithTheLog() {
    QTemporaryDir dir;
    const std::string attrs = dir.path().toStdString();
    WriteChip(attrs, 120);
    double chipSeconds = 0;
    sensor::HwmonChip chip(attrs, {}, [&] { return chipSeconds; });
    std::string error;
    const std::string logPath = attrs + "/session.csv";
    auto watcher = std::make_unique<watch::Watcher>(watch::CsvLog::Open(logPath, error), std::nullopt, "");
    QVERIFY2(error.empty(), error.c_str());

    fixture::FakeClock clock;
    clock.Install();
    fixture::ScopedChipSource source(&chip);
    Startup().stats = true;
    auto dlg = std::make_unique<CMonitorDlg>();
    dlg->m_onCommit = [&](const sensor::Sample& s) { watcher->OnCommittedSample(s); };
    AttachSessionStats(*dlg);
    AfxGetApp()->m_pMainWnd = dlg.get();
    QVERIFY(dlg->Create());

    const auto& items = dlg->GetSystemMenu(FALSE)->Items();
    QCOMPARE(items.back().id, static_cast<UINT>(IDM_STATSBOX));
    QCOMPARE(items.back().text, std::string("測定統計(&S)..."));
    QCOMPARE(items[items.size() - 2].id, 103u);  // after the program's own items

    dlg->SendMessage(WM_SYSCOMMAND, IDM_STATSBOX, 0);
    QVERIFY(StatsBox() && StatsBox()->isVisible());

    const int values[] = {120, 131, 117, 125, 128, 119, 140, 122};
    // Samples 4 and 5 find a file gone: the driver is stale, and comes back.
    const auto gone = [&](int k) { if (k == 4 || k == 5) std::remove((attrs + "/in1_input").c_str()); };
    for (int k = 0; k < 8; ++k) {
      WriteChip(attrs, values[k]);
      gone(k);
      chipSeconds += 2;
      dlg->OnTimer(1);
      WriteChip(attrs, 150);  // read by the provisional tick only, never committed
      gone(k);
      dlg->OnTimer(2);
    }
    QTest::qWait(400);  // the box shows the last sample within a quarter of a second

    // The log's fresh rows, figured as the box does.
    std::ifstream log(logPath);
    std::string row;
    std::getline(log, row);
    std::vector<std::vector<double>> fresh(5);
    int staleRows = 0;
    while (std::getline(log, row)) {
      std::vector<std::string> f;
      std::stringstream in(row);
      for (std::string cell; std::getline(in, cell, ',');) f.push_back(cell);
      if (f.back() == "1") {
        ++staleRows;
        continue;
      }
      for (int c = 0; c < 5; ++c) fresh[static_cast<size_t>(c)].push_back(std::stod(f[static_cast<size_t>(3 + c)]));
    }
    QCOMPARE(staleRows, 2);
    QCOMPARE(fresh[0].size(), size_t{6});
    const int columns[] = {IDC_STATS_MIN, IDC_STATS_MAX, IDC_STATS_MEAN};
    for (int c = 0; c < 5; ++c) {
      const auto& v = fresh[static_cast<size_t>(c)];
      double sum = 0;
      for (double x : v) sum += x;
      const std::string unit = std::string(" ") + sensor::kChannels[c].unit;
      const std::string expected[] = {Fixed2(*std::min_element(v.begin(), v.end())) + unit,
                                      Fixed2(*std::max_element(v.begin(), v.end())) + unit, Fixed2(sum / v.size()) + unit};
      for (int col = 0; col < 3; ++col)
        QCOMPARE(Lines(BoxText(columns[col]))[static_cast<size_t>(1 + c)], expected[col]);
      QCOMPARE(Lines(BoxText(IDC_STATS_COUNT))[static_cast<size_t>(1 + c)], std::string("6"));
      QCOMPARE(Lines(BoxText(IDC_STATS_NAME))[static_cast<size_t>(1 + c)], std::string(kChannelRows[c].caption));
    }
    QVERIFY2(BoxText(IDC_STATS_TIME).contains(QStringLiteral("(2 サンプル)")), qPrintable(BoxText(IDC_STATS_TIME)));

    // The reset empties the table; the next committed sample counts again.
    CWnd::FromWidget(StatsBox())->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STATS_RESET, BN_CLICKED), 0);
    QCOMPARE(Lines(BoxText(IDC_STATS_MIN))[1], std::string("- V"));
    QCOMPARE(Lines(BoxText(IDC_STATS_COUNT))[1], std::string("0"));
    dlg->OnTimer(1);
    QTRY_COMPARE(Lines(BoxText(IDC_STATS_COUNT))[1], std::string("1"));

    // Closing hides the box; the menu opens it again; the window takes it along.
    CWnd::FromWidget(StatsBox())->SendMessage(WM_COMMAND, IDCANCEL, 0);
    QVERIFY(!StatsBox()->isVisible());
    dlg->SendMessage(WM_SYSCOMMAND, IDM_STATSBOX, 0);
    QVERIFY(StatsBox()->isVisible());
    dlg.reset();
    AfxGetApp()->m_pMainWnd = nullptr;
    QVERIFY(!StatsBox());
    Startup().stats = false;
  }
};

QTEST_MAIN(TestStats)
#include "test_stats.moc"
