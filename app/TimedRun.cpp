#include "app/TimedRun.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "monitor/MonitorDlg.h"
#include "monitor/PanelText.h"

void EndRunAfter(CMonitorDlg& dlg, int seconds, const std::string& screenshotPath) {
  QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), [&dlg, screenshotPath] {
    if (!screenshotPath.empty()) {
      const bool saved = dlg.Widget()->grab().save(QString::fromStdString(screenshotPath), "PNG");
      std::printf(saved ? "Screenshot: %s\n" : "Could not write the screenshot %s\n", screenshotPath.c_str());
      std::printf("Latest readings:\n");
      for (int c = 0; c < kChannelCount; ++c) {
        char text[32];
        FormatPanelText(dlg.m_dReading[c], text, sizeof text);
        std::printf("  %-10s%s%s\n", kChannels[c].caption, text, kChannels[c].unit);
      }
      std::fflush(stdout);
    }
    dlg.EndDialog(IDCANCEL);
  });
}
