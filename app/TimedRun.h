// A run that ends by itself: after the given seconds the monitor's window is
// optionally saved as a PNG, its latest readings are printed, and it closes,
// with any box that is open in front of it.
#pragma once

#include <chrono>
#include <string>

class CMonitorDlg;

void EndRunAfter(CMonitorDlg& dlg, int seconds, const std::string& screenshotPath);

// Ends the modal loop that runs after the given time (the box of a start-up
// refusal, which has no monitor behind it).
void EndBoxAfter(std::chrono::milliseconds after);
