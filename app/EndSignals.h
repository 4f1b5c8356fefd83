// A run that SIGINT or SIGTERM ends as --quit-after does: the dialog and
// every loop open in front of it end, and the program goes on to what it does
// after the dialog (--stats prints its figures there). Asked for by --stats;
// without it the signals keep their default action.
#pragma once

class CMonitorDlg;

void EndRunOnSignals(CMonitorDlg& dlg);
// The exit status of a run ended so (128 + the signal's number), or 0.
int EndSignalStatus();
