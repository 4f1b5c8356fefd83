#include "app/MonitorApp.h"

#include <cstdio>
#include <string>

#include "app/EndSignals.h"
#include "app/RunStats.h"
#include "app/StartupMemory.h"
#include "app/StatsSetup.h"
#include "app/Startup.h"
#include "app/TimedRun.h"
#include "app/WatchSetup.h"
#include "monitor/MonitorDlg.h"
#include "platform/Desktop.h"
#include "sensor/ports/PortAccess.h"

BEGIN_MESSAGE_MAP(CMonitorApp, CWinApp)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CMonitorApp theApp;

StartupState& Startup() {
  static StartupState state;
  return state;
}

CMonitorApp::CMonitorApp() : CWinApp(nullptr) {}


// Finds the top-most window that carries the instance property and brings it,
// and the pop-up it has open, to the front.
void CMonitorApp::RaiseRunningInstance(const char* name) {
  for (HWND hWnd = ::GetWindow(::GetDesktopWindow(), GW_CHILD); hWnd; hWnd = ::GetWindow(hWnd, GW_HWNDNEXT)) {
    if (!::GetPropA(hWnd, name)) continue;
    if (::IsIconic(hWnd)) ::ShowWindow(hWnd, SW_RESTORE);
    ::SetForegroundWindow(hWnd);
    ::SetForegroundWindow(::GetLastActivePopup(hWnd));
    return;
  }
}

BOOL CMonitorApp::InitInstance() {
  AfxEnableControlContainer();

  ::CreateMutexA(nullptr, TRUE, m_pszExeName);
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    // Options asked of a start that does nothing must not pass for done.
    const std::string notApplied = OptionsNotApplied(Startup());
    const std::string asked = notApplied.empty() ? std::string() : ", and " + notApplied + " to it";
    // The running instance's window is out of reach where either start is on
    // Wayland: this start says so rather than pass for one that raised it.
    if (!desktop::RunningInstanceReachable()) {
      std::fprintf(stderr,
                   "Hevik: another Hevik already runs in this session, and its window cannot be raised from "
                   "this start (one of them is on Wayland, where a program cannot reach another's window); it "
                   "runs on as it is%s.\n",
                   asked.c_str());
      m_nExitCode = kExitAlreadyRunning;
      return FALSE;
    }
    RaiseRunningInstance(m_pszExeName);
    if (!asked.empty()) {
      std::fprintf(stderr,
                   "Hevik: another Hevik already runs on this display; it was raised%s. Close it first, or start "
                   "this one on another display.\n",
                   asked.c_str());
      m_nExitCode = kExitAlreadyRunning;
    }
    return FALSE;
  }

  // The first instance cannot work without the chip: say why and what to do
  // about it, and end.
  if (!Startup().problem.empty()) {
    const std::string message = sensor::RefusalMessage(Startup().problem, Startup().remedy);
    std::fprintf(stderr, "%s\n", message.c_str());
    // With --quit-after the box stays until the run's end, and is not shown
    // once that has passed.
    const auto left = LeftOfRun(Startup(), std::chrono::milliseconds::max());
    if (left > std::chrono::milliseconds(0)) {
      if (Startup().quitAfterSeconds > 0) EndBoxAfter(left);
      AfxMessageBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    }
    m_nExitCode = Startup().refusalStatus;
    return FALSE;
  }

  if (!StartWatching(Startup())) {
    m_nExitCode = kExitUsage;
    return FALSE;
  }

  Enable3dControlsStatic();

  CMonitorDlg dlg;
  if (Startup().simulated) dlg.SetCaptionSuffix(" - シミュレーション (simulated)");
  if (!Startup().remoteHost.empty()) dlg.SetCaptionSuffix((" - " + Startup().remoteHost).c_str());
  if (watch::Watcher* watcher = Startup().watcher.get()) {
    dlg.m_onCommit = [watcher](const sensor::Sample& sample) { watcher->OnCommittedSample(sample); };
    if (watcher->Watches()) dlg.m_inAlarm = [watcher](int channel) { return watcher->InAlarm(channel); };
  }
  AttachSessionStats(dlg);
  m_pMainWnd = &dlg;
  if (Startup().quitAfterSeconds > 0) EndRunAfter(dlg, Startup().quitAfterSeconds, Startup().screenshotPath);
  RunStats::StartIfRequested();
  GiveBackStartupMemorySoon();
  dlg.DoModal();
  RunStats::WriteIfRequested();
  PrintSessionStats();
  if (const int status = EndSignalStatus()) m_nExitCode = status;
  // How much was watched, once the dialog has ended and no sample can follow.
  if (const watch::Watcher* w = Startup().watcher.get(); w && Startup().quitAfterSeconds > 0)
    std::fprintf(stderr, "Committed samples: %lld; log rows written: %lld; log rows dropped: %lld\n", w->Committed(),
                 w->Log() ? w->Log()->Rows() : 0LL, w->Log() ? w->Log()->Dropped() : 0LL);
  m_pMainWnd = nullptr;
  return FALSE;
}
