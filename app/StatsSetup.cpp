#include "app/StatsSetup.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "app/Startup.h"
#include "monitor/MonitorDlg.h"
#include "monitor/SessionStats.h"
#include "monitor/StatsDlg.h"

namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<SessionStats> g_stats;
std::unique_ptr<CStatsDlg> g_box;
int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_endSignal = 0;

void OnEndSignal(int sig) {
  g_endSignal = sig;
  const char byte = 1;
  if (::write(g_signalPipe[1], &byte, 1) < 0) {
    // The pipe holds a byte already: the run is ending.
  }
}

// The handlers only write a byte; the event loop reads it and ends the run as
// --quit-after does, with every loop that is open (a box in front).
void EndRunOnSignals(CMonitorDlg& dlg) {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("Hevik: --stats cannot watch for SIGINT and SIGTERM");
    return;
  }
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [&dlg, notifier] {
    notifier->setEnabled(false);
    dlg.EndDialog(IDCANCEL);
    QCoreApplication::exit(0);
  });
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

void AttachSessionStats(CMonitorDlg& dlg) {
  if (!Startup().stats) return;
  g_stats = std::make_unique<SessionStats>(SteadySeconds());
  g_box = std::make_unique<CStatsDlg>(&dlg, *g_stats, SteadySeconds);
  dlg.m_onCommit = [before = std::move(dlg.m_onCommit)](const sensor::Sample& sample) {
    if (before) before(sample);
    g_stats->Add(sample, SteadySeconds());
    g_box->OnSample();
  };
  dlg.m_menuExtra = CMonitorDlg::MenuExtra{IDM_STATSBOX, IDS_STATSBOX, [] { g_box->Open(); }};
  // The box goes before the window that owns it.
  dlg.m_onDestroy = [] { g_box->DestroyWindow(); };
  EndRunOnSignals(dlg);
}

void PrintSessionStats() {
  if (!g_stats) return;
  const std::string report = FormatStatsReport(*g_stats, SteadySeconds());
  std::fputs(report.c_str(), stdout);
  std::fflush(stdout);
}

int SessionEndSignalStatus() { return g_endSignal ? 128 + g_endSignal : 0; }
