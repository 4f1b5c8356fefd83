/*
 * Adds no data exchange or message handlers to the base dialog.
 */
#include "monitor/AboutDlg.h"

#include "platform/DataExchange.h"

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()
