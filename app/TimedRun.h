// A run that ends by itself: after the given seconds the monitor's window is
// optionally saved as a PNG, its latest readings are printed, and it closes,
// with any box that is open in front of it.
#pragma once

#include <string>

class CMonitorDlg;

// The exit status of a timed run whose screenshot could not be written.
constexpr int kExitScreenshotFailed = 5;

void EndRunAfter(CMonitorDlg& dlg, int seconds, const std::string& screenshotPath);
