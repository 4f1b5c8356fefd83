/*
 * Hooks the session figures into the dialog: each committed sample updates the figures first and
 * the box second. Both objects live at file scope, since the hooks and PrintSessionStats use them
 * after AttachSessionStats has returned.
 */
#include "app/StatsSetup.h"

#include <cstdio>
#include <memory>

#include "app/EndSignals.h"
#include "app/Startup.h"
#include "monitor/MonitorDlg.h"
#include "monitor/SessionStats.h"
#include "monitor/StatsDlg.h"
#include "platform/SteadyClock.h"

namespace {

using platform::SteadySeconds;

std::unique_ptr<SessionStats> g_stats;
std::unique_ptr<CStatsDlg> g_box;

}  // namespace

void AttachSessionStats(CMonitorDlg& dlg) {
  if (!Startup().stats) return;
  g_stats = std::make_unique<SessionStats>(SteadySeconds());
  g_box = std::make_unique<CStatsDlg>(&dlg, *g_stats, SteadySeconds);
  // The hook already set is moved into the new one and still runs first; it may be empty, hence
  // the test.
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
