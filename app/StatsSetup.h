// --stats: the session's figures kept over the run. AttachSessionStats hands
// each committed sample to the figures as well as to what the dialog already
// hands it to, adds the box's item to the system menu, and ends the run on
// SIGINT and SIGTERM as it ends by itself, so that the figures are printed;
// PrintSessionStats prints them once the dialog has ended. Without --stats
// neither does anything.
#pragma once

class CMonitorDlg;

void AttachSessionStats(CMonitorDlg& dlg);
void PrintSessionStats();
// The exit status a run ended by a signal has (128 + its number), or 0.
int SessionEndSignalStatus();
