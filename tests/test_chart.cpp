// The chart: auto-range, labels, time base, value mapping, and pixels of the
// real off-screen bitmap.
// Covers: chart/ChartMath.h, chart/Axes.cpp, chart/Traces.cpp (the redraw,
// its posted composition and the block copy to the chart control).
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>

#include "fixture/Fixture.h"
#include "chart/ChartMath.h"
#include "monitor/PlotGeometry.h"
#include "res/ResourceIds.h"

using fixture::MonitorFixture;
Q_DECLARE_METATYPE(chart::TempRange)

namespace {

constexpr COLORREF kYellow = 0x0000FFFF, kBlueGrid = 0x00FF0000, kBlack = 0, kWhite = 0x00FFFFFF;

// Gives the dialog a chart of 440 x 250 pixels, with the plot area the
// dialog gives a chart of that size: 352 x 200 at (44, 25), to (396, 225)
// (test_dialog pins those numbers).
void UseGeometry440x250(CMonitorDlg& d, CBitmap& bitmap) {
  const PlotGeometry g = PlotGeometryFor(440, 250);
  d.m_nWidth = g.width;
  d.m_nHeight = g.height;
  d.m_nPlotW = g.plotW;
  d.m_nPlotH = g.plotH;
  d.m_nLeft = g.left;
  d.m_nTop = g.top;
  d.m_nRight = g.right;
  d.m_nBottom = g.bottom;
  bitmap.CreateCompatibleBitmap(&d.m_memDC, g.width, g.height);
  d.m_memDC.SelectObject(&bitmap);
}

// A history of n samples of constant values.
void FillHistory(CMonitorDlg& d, int n, const double (&values)[5]) {
  d.m_nSamples = n;
  for (int j = 0; j < 100; ++j) {
    d.m_xPos[j] = d.m_nLeft + (j * d.m_nPlotW) / 100;
    for (int c = 0; c < 5; ++c) d.m_dHistory[c][j] = values[c];
  }
}

COLORREF Pixel(const CMonitorDlg& d, int x, int y) {
  return raster::FromRgb(d.m_memDC.Surface()->pixel(x, y));
}

// A redraw as the running program completes it: the composition it posts
// runs from the event loop.
void Redraw(CMonitorDlg& d) {
  d.RedrawChart();
  QCoreApplication::sendPostedEvents();
}

int DotsDrawnBy(const std::function<void()>& redraw) {
  const int before = gdi::Created().brushes;
  redraw();
  return gdi::Created().brushes - before;
}

}  // namespace

class TestChart : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { fixture::NameApplication(); }

  void autoRangeHasADeadBand_data() {
    QTest::addColumn<chart::TempRange>("from");
    QTest::addColumn<double>("t");
    QTest::addColumn<chart::TempRange>("to");
    const std::pair<const char*, chart::TempRange> ranges[] = {
        {"low", chart::kLowRange}, {"middle", chart::kMiddleRange}, {"high", chart::kHighRange}};
    for (const auto& [name, from] : ranges) {
      const std::pair<double, chart::TempRange> steps[] = {
          {44.99, chart::kLowRange}, {45, chart::kMiddleRange}, {49.99, chart::kMiddleRange}, {50, from},
          {52, from},                {55, from},                {55.01, chart::kHighRange}};
      for (const auto& [t, to] : steps) QTest::addRow("%s at %g", name, t) << from << t << to;
    }
  }
  void autoRangeHasADeadBand() {
    QFETCH(chart::TempRange, from);
    QFETCH(double, t);
    QFETCH(chart::TempRange, to);
    QCOMPARE(chart::NextRange(t, from), to);
  }

  void tickLabels_data() {
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("min");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("low") << 65.0 << 40.0 << "%3d" << QStringList{" 40", " 45", " 50", " 55", " 60", " 65"};
    QTest::newRow("middle") << 70.0 << 45.0 << "%3d" << QStringList{" 45", " 50", " 55", " 60", " 65", " 70"};
    QTest::newRow("high") << 75.0 << 50.0 << "%3d" << QStringList{" 50", " 55", " 60", " 65", " 70", " 75"};
    QTest::newRow("volts") << 15.0 << 0.0 << "%2d" << QStringList{" 0", " 3", " 6", " 9", "12", "15"};
  }
  void tickLabels() {
    QFETCH(double, max);
    QFETCH(double, min);
    QFETCH(QString, format);
    QFETCH(QStringList, labels);
    for (int i = 0; i <= 5; ++i)
      QCOMPARE(QString::asprintf(format.toLatin1().constData(), chart::TickValue(i, max, min)), labels[i]);
  }

  void timeBaseLabel_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("locale");
    for (const char* locale : {"C", fixture::kCommaLocale}) {
      QTest::addRow("1000 %s", locale) << 1000 << " 10.0sec/div" << locale;
      QTest::addRow("1500 %s", locale) << 1500 << " 15.0sec/div" << locale;
      QTest::addRow("150 %s", locale) << 150 << "  1.0sec/div" << locale;
      QTest::addRow("99 %s", locale) << 99 << "  0.0sec/div" << locale;
      QTest::addRow("largest %s", locale) << 2147483647 << "21474836.0sec/div" << locale;
    }
  }
  // The time base keeps its decimal point under a locale with a decimal comma.
  void timeBaseLabel() {
    QFETCH(int, interval);
    QFETCH(QString, label);
    QFETCH(QString, locale);
    const fixture::ScopedNumericLocale numeric(qPrintable(locale));
    if (!numeric.ok()) QSKIP(qPrintable(locale + " is not generated (locales: add it to /etc/locale.gen, run locale-gen)"));
    QCOMPARE(QString::fromStdString(chart::TimeBaseText(interval)), label);
  }

  void valueToRow_data() {
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<int>("row");
    QTest::newRow("0 V") << 0.0 << 0.0 << 15.0 << 225;
    QTest::newRow("5 V") << 5.0 << 0.0 << 15.0 << 158;
    QTest::newRow("15 V") << 15.0 << 0.0 << 15.0 << 25;
    QTest::newRow("60 deg") << 60.0 << 50.0 << 75.0 << 145;
    QTest::newRow("80 deg") << 80.0 << 50.0 << 75.0 << -15;
    QTest::newRow("40 deg") << 40.0 << 50.0 << 75.0 << 305;
    QTest::newRow("78.1875 deg truncates toward zero") << 78.1875 << 50.0 << 75.0 << 0;
  }
  void valueToRow() {
    QFETCH(double, v);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(int, row);
    QCOMPARE(chart::ValueToRow(v, lo, hi, 225, 200), row);
  }

  void fontHeightTruncates() {
    QCOMPARE(chart::LabelFontHeight(44), 18);
    QCOMPARE(chart::LabelFontHeight(3), 1);
    QCOMPARE(chart::LabelFontHeight(2), 0);
  }

  void bitmapHasFrameGridDotsAndSegments() {
    MonitorFixture f;
    CMonitorDlg& d = *f.dlg;
    CBitmap big;
    UseGeometry440x250(d, big);
    FillHistory(d, 5, {7.5, 7.5, 7.5, 7.5, 62.5});
    for (int c = 1; c < 5; ++c) d.m_bShow[c] = 0;
    Redraw(d);
    for (auto [x, y] : {std::pair{44, 25}, {396, 25}, {396, 225}, {44, 225}}) QCOMPARE(Pixel(d, x, y), kBlack);
    // Each grid line has blue dots along it, starting at the frame.
    for (int y : {185, 145, 105, 65}) QCOMPARE(Pixel(d, 44 + 1, y), kBlueGrid);
    for (int x : {79, 114, 149, 184, 220, 255, 290, 325, 360}) QCOMPARE(Pixel(d, x, 224), kBlueGrid);
    QCOMPARE(Pixel(d, 44 + 4, 185), kWhite);  // a gap of the dotted pen, opaque white
    // Channel 0 at 7.5 V lies on row 125; slots are at x = 44 + j * 352 / 100.
    QCOMPARE(Pixel(d, 47, 124), kYellow);   // the dot of slot 1 (its centre row carries the next segment)
    QCOMPARE(Pixel(d, 58, 125), kYellow);   // the dot of slot 4, the last
    QCOMPARE(Pixel(d, 42, 124), kWhite);    // no dot at slot 0
    QCOMPARE(Pixel(d, 60, 125), kWhite);    // nothing after the last slot
    // A falling segment from slot 1 (7.5 V, row 125) to slot 2 (0 V, row 225),
    // in the context's default black pen.
    FillHistory(d, 3, {7.5, 7.5, 7.5, 7.5, 62.5});
    d.m_dHistory[0][2] = 0.0;
    Redraw(d);
    int black = 0;
    for (int x = 47; x <= 51; ++x) black += Pixel(d, x, 175) == kBlack;
    QCOMPARE(black, 1);
    QCOMPARE(Pixel(d, 50, 224), kYellow);  // the segment ends under the dot of slot 2
    d.m_memDC.SelectObject(&d.m_bitmap);
  }

  void dotsFollowSamplesAndShownChannels_data() {
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("dots");
    QTest::newRow("0 samples") << 0 << 5 << 0;
    QTest::newRow("1 sample") << 1 << 5 << 0;
    QTest::newRow("2 samples") << 2 << 5 << 5;
    QTest::newRow("100 samples") << 100 << 5 << 495;
    QTest::newRow("100 samples, 2 shown") << 100 << 2 << 198;
    QTest::newRow("none shown") << 100 << 0 << 0;
  }
  void dotsFollowSamplesAndShownChannels() {
    QFETCH(int, samples);
    QFETCH(int, shown);
    QFETCH(int, dots);
    MonitorFixture f;
    FillHistory(*f.dlg, samples, {2, 3.3, 5, 12, 55});
    for (int c = 0; c < 5; ++c) f.dlg->m_bShow[c] = c < shown ? 1 : 0;
    const size_t reads = f.ports.log.size();
    QCOMPARE(DotsDrawnBy([&] { Redraw(*f.dlg); }), dots);
    QCOMPARE(f.ports.log.size(), reads + 11);  // the chip is read once per redraw, traces or not
  }

  void redrawLeavesTheContextAsFound() {
    MonitorFixture f;
    FillHistory(*f.dlg, 100, {2, 3.3, 5, 12, 55});
    const HPEN pen = f.dlg->m_memDC.CurrentPen();
    const HFONT font = f.dlg->m_memDC.CurrentFont();
    const gdi::LiveCounts live = gdi::Live();
    Redraw(*f.dlg);
    QCOMPARE(gdi::Live(), live);
    QCOMPARE(f.dlg->m_memDC.CurrentPen(), pen);
    QCOMPARE(f.dlg->m_memDC.CurrentFont(), font);
  }

  void failedDotStopsTheRedrawAndKeepsThePicture() {
    MonitorFixture f;
    FillHistory(*f.dlg, 100, {2, 3.3, 5, 12, 55});
    Redraw(*f.dlg);
    const QImage onScreen = *f.Item(IDC_CHART)->ClientSurface();
    const gdi::LiveCounts live = gdi::Live();
    const HBRUSH brush = f.dlg->m_memDC.CurrentBrush();
    FillHistory(*f.dlg, 100, {1, 1, 1, 1, 70});
    {
      fixture::ScopedCreationFailure failing(40);
      QVERIFY_THROWS_EXCEPTION(CResourceException, f.dlg->ComposeChart());
    }
    QCOMPARE(gdi::Live(), live);
    QCOMPARE(f.dlg->m_memDC.CurrentBrush(), brush);
    QVERIFY(*f.Item(IDC_CHART)->ClientSurface() == onScreen);
    // Through the posted message the window survives it, and the next
    // redraw composes again.
    {
      fixture::ScopedCreationFailure failing(40);
      f.dlg->SendMessage(WM_TIMER, 1, 0);
      QCoreApplication::sendPostedEvents();
    }
    QVERIFY(*f.Item(IDC_CHART)->ClientSurface() == onScreen);
    f.dlg->SendMessage(WM_TIMER, 1, 0);
    QCoreApplication::sendPostedEvents();
    QVERIFY(!(*f.Item(IDC_CHART)->ClientSurface() == onScreen));
  }

  void ticksDueTogetherComposeOnce() {
    MonitorFixture f;
    FillHistory(*f.dlg, 100, {2, 3.3, 5, 12, 55});
    const QImage before = *f.Item(IDC_CHART)->ClientSurface();
    const size_t reads = f.ports.log.size();
    int dots = DotsDrawnBy([&] {
      f.dlg->OnTimer(1);
      f.dlg->OnTimer(2);
    });
    QCOMPARE(dots, 0);
    QVERIFY(*f.Item(IDC_CHART)->ClientSurface() == before);  // nothing shown yet
    QCOMPARE(f.ports.log.size(), reads + 4 * 11);  // yet each tick and each redraw read the chip
    dots = DotsDrawnBy([] { QCoreApplication::sendPostedEvents(); });
    QCOMPARE(dots, 5 * 98);  // one picture, of the 99 committed samples the second tick leaves
    const QImage shown = *f.Item(IDC_CHART)->ClientSurface();
    f.dlg->ComposeChart();  // the picture of the state the second tick left
    QVERIFY(*f.Item(IDC_CHART)->ClientSurface() == shown);
    QVERIFY(!(shown == before));
  }

  // In the running loop the composition comes before the repaint that the
  // ticks asked for, so the two ticks of a second cost one repaint.
  void compositionPrecedesTheRepaint() {
    MonitorFixture f;
    f.dlg->KillAllTimers();  // only the ticks below, however slow the machine
    QWidget* window = f.dlg->Widget();
    QWidget* chart = f.Item(IDC_CHART)->Widget();
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);  // no caret blink to repaint the window meanwhile
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(50);  // the first paints and the activation settle
    struct Probe : QObject {
      QObject* chart;
      const bool* composing;
      int repaints = 0, chartPaints = 0, stalePaints = 0;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest) ++repaints;
        if (o == chart && e->type() == QEvent::Paint) {
          ++chartPaints;
          stalePaints += *composing;
        }
        return false;
      }
    } probe;
    probe.chart = chart;
    probe.composing = &f.dlg->m_bComposePosted;
    window->installEventFilter(&probe);
    chart->installEventFilter(&probe);
    f.dlg->OnTimer(1);
    f.dlg->OnTimer(2);
    QTRY_COMPARE(probe.chartPaints, 1);
    QTest::qWait(20);
    QCOMPARE(probe.repaints, 1);
    QCOMPARE(probe.chartPaints, 1);
    QCOMPARE(probe.stalePaints, 0);
    chart->removeEventFilter(&probe);
    window->removeEventFilter(&probe);
    QApplication::setCursorFlashTime(flash);
  }

  // Ticks far faster than the screen: every tick still reads the chip and
  // takes its sample, the chart is composed at most once a display frame,
  // and when the ticks stop the last picture shows the last state.
  void fastTicksComposeOncePerFrame() {
    constexpr int kFrameMs = 20;
    const fixture::ScopedFrameInterval frame{std::chrono::milliseconds(kFrameMs)};
    MonitorFixture f;
    f.dlg->KillAllTimers();
    FillHistory(*f.dlg, 100, {2, 3.3, 5, 12, 55});
    const size_t reads = f.ports.log.size();
    int ticks = 0;
    QElapsedTimer spent;
    spent.start();
    const int dots = DotsDrawnBy([&] {
      while (spent.elapsed() < 10 * kFrameMs) {
        f.dlg->OnTimer(1);
        ++ticks;
        QCoreApplication::processEvents();
      }
    });
    const qint64 frames = spent.elapsed() / kFrameMs + 1;
    QVERIFY2(ticks > 5 * frames, qPrintable(QString("only %1 ticks").arg(ticks)));
    QCOMPARE(f.ports.log.size(), reads + static_cast<size_t>(ticks) * 2 * 11);  // the sample and the redraw
    const int compositions = dots / (5 * 99);
    QVERIFY2(compositions <= frames, qPrintable(QString("%1 compositions in %2 frames").arg(compositions).arg(frames)));
    QTest::qWait(3 * kFrameMs);
    const QImage shown = *f.Item(IDC_CHART)->ClientSurface();
    f.dlg->ComposeChart();
    QVERIFY(*f.Item(IDC_CHART)->ClientSurface() == shown);
  }

  void postedCompositionDiesWithTheWindow() {
    MonitorFixture f;
    f.dlg->RedrawChart();
    f.dlg.reset();
    QCoreApplication::sendPostedEvents();  // nothing left to compose for
  }

  void rangeSwitchRescalesTheWholeTrace() {
    MonitorFixture f;
    f.ports.burst[7] = static_cast<std::uint8_t>(-10);  // s = -10: 43.8 degrees, the low range
    FillHistory(*f.dlg, 3, {0, 0, 0, 0, 50});
    f.dlg->RedrawChart();
    QCOMPARE(f.dlg->m_dTempMin, 40.0);
    QCOMPARE(f.dlg->m_dTempMax, 65.0);
    f.ports.burst[7] = 1;  // 52.9 degrees: the dead band keeps the low range
    f.dlg->RedrawChart();
    QCOMPARE(f.dlg->m_dTempMin, 40.0);
  }

  void firstReadCanComeFromARedraw() {
    MonitorFixture f(/*firstReadDone=*/false);
    auto* vcore = f.Item(IDC_CHECK_VCORE);
    f.dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHECK_VCORE, BN_CLICKED), reinterpret_cast<LPARAM>(vcore));
    QCOMPARE(f.ports.log.size(), size_t{13});
    QCOMPARE(f.ports.log[0].value, std::uint8_t{0x40});
    QCOMPARE(f.ports.log[1].value, std::uint8_t{0x01});
    f.dlg->OnTimer(1);  // two reads, neither starts the chip again
    QCOMPARE(f.ports.log.size(), size_t{13 + 22});
    for (size_t i = 13; i < f.ports.log.size(); ++i) QVERIFY(f.ports.log[i].value != 0x40);
  }
};

QTEST_MAIN(TestChart)
#include "test_chart.moc"
