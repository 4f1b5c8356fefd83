/*
 * Measures a run from inside the event loop and writes the figures as one JSON object.
 * StartIfRequested creates a Probe and installs it as a filter on the application object, which
 * must exist by then; its timers and the filter collect while the loop runs, and WriteIfRequested
 * sums up afterwards. The two calls share g_probe, which stays null when HEVIK_STATS is empty, so
 * the second then does nothing.
 */
#include "app/RunStats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/Timers.h"
#include "platform/Wnd.h"
#include "res/ResourceIds.h"
#include "sensor/ChipSource.h"

namespace {

// The realtime clock is needed because the starting time comes from another process; a
// QElapsedTimer started here could not be compared with it.
long long RealtimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

class Probe : public QObject {
 public:
  // Nanoseconds of the realtime clock; 0 means not known or not seen yet.
  long long t0 = 0, firstFrame = 0, firstReadings = 0;
  std::vector<double> lateMs;
  std::vector<std::uint64_t> ticksEachSecond;  // timer 1's count, once a second
  QElapsedTimer clock;
  qint64 expected = 0;
  bool startedBeforeThisBeat = false;

  Probe() {
    clock.start();
    auto* beat = new QTimer(this);
    // A coarse timer's own slack would be counted as lateness of the loop.
    beat->setTimerType(Qt::PreciseTimer);
    connect(beat, &QTimer::timeout, this, [this] {
      const qint64 now = clock.nsecsElapsed();
      // Lateness counts from the first readings on: the chip's start-up
      // wait holds the loop for up to a second by design.
      if (expected && startedBeforeThisBeat) lateMs.push_back(std::max<qint64>(0, now - expected) / 1e6);
      // Set after the test above, so the beat that first finds the chip started is not counted:
      // its delay may still contain the start-up wait.
      startedBeforeThisBeat = sensor::Chip().Started();
      // The next beat is expected 10 ms after this one really came, so one delay is not counted
      // twice. A beat due at 20 ms that comes at 23.5 ms is 3.5 ms late, and the next is due at
      // 33.5 ms.
      expected = now + 10 * 1000000LL;
    });
    beat->start(10);
    auto* second = new QTimer(this);
    connect(second, &QTimer::timeout, this, [this] { ticksEachSecond.push_back(TimerTicksDelivered(1)); });
    second->start(1000);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      const CWnd* wnd = CWnd::FromWidget(static_cast<QWidget*>(watched));
      const int id = wnd ? wnd->GetDlgCtrlID() : 0;
      if (id == IDC_CHART && !firstFrame) firstFrame = RealtimeNs();
      if (id == IDC_PANEL_VCORE && !firstReadings && sensor::Chip().Started()) firstReadings = RealtimeNs();
    }
    // False passes the event on to its widget; true would swallow it, and nothing would be
    // painted.
    return false;
  }
};

Probe* g_probe = nullptr;

}  // namespace

void RunStats::StartIfRequested() {
  if (qEnvironmentVariableIsEmpty("HEVIK_STATS")) return;
  g_probe = new Probe;
  g_probe->t0 = qEnvironmentVariable("HEVIK_STATS_T0").toLongLong();
  QCoreApplication::instance()->installEventFilter(g_probe);
}

void RunStats::WriteIfRequested() {
  if (!g_probe) return;
  FILE* f = std::fopen(qPrintable(qEnvironmentVariable("HEVIK_STATS")), "w");
  if (!f) return;
  std::vector<double> late = g_probe->lateMs;
  std::sort(late.begin(), late.end());
  // Takes the sorted value at the rank rounded down: with 200 values, 0.99 * 199 is 197.01, so
  // index 197.
  const auto pct = [&](double p) { return late.empty() ? 0.0 : late[static_cast<size_t>(p * (late.size() - 1))]; };
  // -1 stands for a time that cannot be given, because the start or the event itself was not
  // recorded.
  const auto sinceExec = [&](long long t) { return g_probe->t0 && t ? (t - g_probe->t0) / 1e6 : -1.0; };
  const auto& ticks = g_probe->ticksEachSecond;
  // Six counts span five seconds, hence more than five entries. With counts from 10 to 60 across
  // them the rate is (60 - 10) / 5 = 10.
  const double lastFive = ticks.size() > 5 ? (ticks.back() - ticks[ticks.size() - 6]) / 5.0 : -1.0;
  std::fprintf(f,
               "{\"exec_to_first_frame_ms\": %.1f, \"exec_to_first_readings_ms\": %.1f, "
               "\"timer1_ticks\": %llu, \"timer2_ticks\": %llu, \"run_ms\": %lld, "
               "\"timer1_per_second_last5\": %.1f, "
               "\"loop_late_median_ms\": %.2f, \"loop_late_p99_ms\": %.2f, \"loop_late_max_ms\": %.2f}\n",
               sinceExec(g_probe->firstFrame), sinceExec(g_probe->firstReadings),
               static_cast<unsigned long long>(TimerTicksDelivered(1)),
               static_cast<unsigned long long>(TimerTicksDelivered(2)), g_probe->clock.elapsed(), lastFive, pct(0.5),
               pct(0.99),
               late.empty() ? 0.0 : late.back());
  std::fclose(f);
}
