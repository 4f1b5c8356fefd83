// --stats: the session's figures kept over the run. AttachSessionStats hands
// each committed sample to the figures as well as to what the dialog already
// hands it to, adds the box's item to the system menu, and has SIGINT and
// SIGTERM end the run as it ends by itself (app/EndSignals.h), so that the
// figures are printed; PrintSessionStats prints them once the dialog has
// ended. Without --stats neither does anything.
#pragma once

class CMonitorDlg;

void AttachSessionStats(CMonitorDlg& dlg);
void PrintSessionStats();
