/*
 * Ends a run, or a lone box, from a single-shot timer on the application object, so the ending
 * runs inside whichever event loop is active then.
 */
#include "app/TimedRun.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/Screenshot.h"
#include "monitor/MonitorDlg.h"
#include "monitor/PanelText.h"
#include "platform/WinApp.h"
#include "res/ExitStatus.h"

namespace {

void PrintReadings(const CMonitorDlg& dlg) {
  std::printf("Latest readings:\n");
  for (int c = 0; c < kChannelCount; ++c) {
    char text[32];
    FormatPanelText(dlg.m_dReading[c], text, sizeof text);
    std::printf("  %-10s%s%s\n", kChannelRows[c].caption, text, sensor::kChannels[c].unit);
  }
}

}  // namespace

void EndRunAfter(CMonitorDlg& dlg, int seconds, const std::string& screenshotPath) {
  // The path is copied into the timer's closure, but the dialog is held by reference and so must
  // still exist when the timer fires.
  QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), [&dlg, screenshotPath] {
    if (!screenshotPath.empty()) {
      const std::string problem = SaveScreenshot(dlg.Widget(), screenshotPath);
      if (problem.empty()) {
        std::printf("Screenshot: %s\n", screenshotPath.c_str());
      } else {
        std::fprintf(stderr, "Hevik: cannot write the screenshot %s: %s\n", screenshotPath.c_str(), problem.c_str());
        // The failure is recorded in the app object, because the exit(0) below carries no sign of
        // it.
        if (CWinApp* app = AfxGetApp()) app->m_nExitCode = kExitScreenshotFailed;
      }
      // Printed whether or not the save worked, but not at all when no screenshot was asked for.
      PrintReadings(dlg);
      std::fflush(stdout);
    }
    dlg.EndDialog(IDCANCEL);
    // A message box or the About box may be open, each in a loop of its own:
    // every loop ends, so the run ends on time.
    QCoreApplication::exit(0);
  });
}

void EndBoxAfter(std::chrono::milliseconds after) {
  // A time of zero fires as soon as the loop runs.
  QTimer::singleShot(static_cast<int>(after.count()), QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}
