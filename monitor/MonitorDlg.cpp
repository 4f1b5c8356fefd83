#include "monitor/MonitorDlg.h"

#include "platform/Assert.h"

#include "monitor/AboutDlg.h"
#include "monitor/PlotGeometry.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/WinApp.h"
#include "res/ResourceIds.h"

BEGIN_MESSAGE_MAP(CMonitorDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_CHECK_VCORE, OnVcore)
  ON_BN_CLICKED(IDC_CHECK_VIO, OnVio)
  ON_BN_CLICKED(IDC_CHECK_5V, On5Volt)
  ON_BN_CLICKED(IDC_CHECK_12V, On12Volt)
  ON_BN_CLICKED(IDC_CHECK_TEMP, OnChipTemp)
  ON_EN_UPDATE(IDC_INTERVAL, OnUpdateInterval)
  ON_WM_TIMER()
  ON_WM_SIZE()
  ON_WM_SHOWWINDOW()
  ON_WM_DESTROY()
  ON_EN_CHANGE(IDC_INTERVAL, OnChangeInterval)
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_MESSAGE(WM_COMPOSECHART, OnComposeChart)
END_MESSAGE_MAP()

CMonitorDlg::CMonitorDlg(CWnd* pParent)
    : CDialog(IDD_MONITOR_DIALOG, pParent),
      m_nLastLen(0),
      m_bShow{},
      m_xPos{},
      m_dHistory{},
      m_nWidth(0),
      m_nHeight(0),
      m_nPlotW(0),
      m_nPlotH(0),
      m_nLeft(0),
      m_nTop(0),
      m_nRight(0),
      m_nBottom(0),
      m_dTempMax(0),
      m_dTempMin(0),
      m_dVoltMax(0),
      m_dVoltMin(0),
      m_tNow(0),
      m_tStart(0),
      m_dReading{} {
  m_nInterval = 1000;
  m_strElapsed = "";
  m_nSamples = 0;
  m_bCheckTemp = TRUE;
  m_bCheckVcore = TRUE;
  m_bCheckVio = TRUE;
  m_bCheck5V = TRUE;
  m_bCheck12V = TRUE;
  m_hIcon = res::FindIcon(IDR_MAINFRAME);
}

CMonitorDlg::~CMonitorDlg() {
  m_brushVio.DeleteObject();
  m_memDC.DeleteDC();  // lets go of the bitmap, which can then be deleted
  m_bitmap.DeleteObject();
  DestroyWindow();
}

void CMonitorDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_INTERVAL, m_nInterval);
  DDV_MinMaxInt(pDX, m_nInterval, 1, 2147483647);
  DDX_Text(pDX, IDC_ELAPSED, m_strElapsed);
  DDX_Check(pDX, IDC_CHECK_TEMP, m_bCheckTemp);
  DDX_Check(pDX, IDC_CHECK_VCORE, m_bCheckVcore);
  DDX_Check(pDX, IDC_CHECK_VIO, m_bCheckVio);
  DDX_Check(pDX, IDC_CHECK_5V, m_bCheck5V);
  DDX_Check(pDX, IDC_CHECK_12V, m_bCheck12V);
}

// Forwarders kept on purpose: the application's help reaches the main
// window's WinHelp, and these are the dialog's slots for it and for every
// message; they only pass on to the base class.
void CMonitorDlg::WinHelp(DWORD dwData, UINT nCmd) { CDialog::WinHelp(dwData, nCmd); }

LRESULT CMonitorDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CMonitorDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  ::SetPropA(GetSafeHwnd(), AfxGetApp()->m_pszExeName, 1);

  if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
    CString strAboutMenu, strHelpMenu;
    strAboutMenu.LoadString(IDS_ABOUTBOX);
    strHelpMenu.LoadString(IDS_HELP_MENU);
    if (!strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
      pSysMenu->AppendMenu(MF_STRING, IDM_HELP_CONTENTS, strHelpMenu);
    }
    CString strExtra;
    if (m_menuExtra && strExtra.LoadString(m_menuExtra->textId)) pSysMenu->AppendMenu(MF_STRING, m_menuExtra->id, strExtra);
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  SetTimer(1, static_cast<UINT>(m_nInterval), nullptr);
  SetTimer(2, 1000, nullptr);

  m_tStart = platform::Time();

  CWnd* pChart = GetDlgItem(IDC_CHART);
  HEVIK_ASSERT(pChart && "the monitor's template has a chart control (IDC_CHART)");
  CRect rc;
  pChart->GetClientRect(&rc);
  const PlotGeometry g = PlotGeometryFor(rc.right - rc.left, rc.bottom - rc.top);
  m_nWidth = g.width;
  m_nHeight = g.height;
  m_nPlotW = g.plotW;
  m_nPlotH = g.plotH;
  m_nLeft = g.left;
  m_nTop = g.top;
  m_nRight = g.right;
  m_nBottom = g.bottom;

  m_dTempMax = 75.0;
  m_dTempMin = 50.0;
  m_dVoltMax = 15.0;
  m_dVoltMin = 0.0;

  for (BYTE& show : m_bShow) show = 1;

  CDC* pDC = pChart->GetDC();
  m_memDC.CreateCompatibleDC(pDC);
  m_bitmap.DeleteObject();
  m_bitmap.CreateCompatibleBitmap(pDC, m_nWidth, m_nHeight);
  m_memDC.SelectObject(&m_bitmap);
  m_memDC.PatBlt(0, 0, m_nWidth, m_nHeight, WHITENESS);
  pChart->ReleaseDC(pDC);

  return TRUE;
}

void CMonitorDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else if (nID == IDM_HELP_CONTENTS) {
    AfxGetApp()->WinHelp(0, HELP_CONTENTS);
  } else if (m_menuExtra && nID == m_menuExtra->id) {
    m_menuExtra->choose();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

HCURSOR CMonitorDlg::OnQueryDragIcon() { return m_hIcon; }

// The five channel buttons are one operation on different rows of kChannelRows.
void CMonitorDlg::OnChannelButton(int channel) {
  CWnd* pButton = GetDlgItem(kChannelRows[channel].button);
  UpdateData(TRUE);
  m_bShow[channel] = pButton && pButton->SendMessage(BM_GETCHECK) != 0 ? 1 : 0;
  UpdateData(FALSE);
  RedrawChart();
}

void CMonitorDlg::OnVcore() { OnChannelButton(0); }
void CMonitorDlg::OnVio() { OnChannelButton(1); }
void CMonitorDlg::On5Volt() { OnChannelButton(2); }
void CMonitorDlg::On12Volt() { OnChannelButton(3); }
void CMonitorDlg::OnChipTemp() { OnChannelButton(4); }

// Bound to the interval field's EN_UPDATE in the message table, which the
// field raises before each EN_CHANGE; the dialog does nothing there.
void CMonitorDlg::OnUpdateInterval() {}

void CMonitorDlg::OnChangeInterval() {
  UpdateData(TRUE);
  // The length of the field's first line, at most 100 characters.
  char16_t line[101];
  line[0] = 100;
  CWnd* pEdit = GetDlgItem(IDC_INTERVAL);
  const int length = pEdit ? static_cast<int>(pEdit->SendMessage(EM_GETLINE, 0, reinterpret_cast<LPARAM>(line))) : 0;
  // The sampling period follows only an edit that keeps the line's length;
  // the timer reads the interval as an unsigned number of milliseconds.
  if (length == m_nLastLen && m_nInterval != 0) SetTimer(1, static_cast<UINT>(m_nInterval), nullptr);
  m_nLastLen = length;
}

HBRUSH CMonitorDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH hbr = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  if (!pWnd || pWnd->GetDlgCtrlID() != IDC_CHECK_VIO) return hbr;
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(255, 0, 255));
  if (!m_brushVio.GetSafeHandle()) m_brushVio.CreateSolidBrush(RGB(255, 0, 0));
  return m_brushVio.GetSafeHandle();
}

// Message-table handlers that only do the default processing: the table
// binds them, so they stay.
void CMonitorDlg::OnSize(UINT nType, int cx, int cy) { CDialog::OnSize(nType, cx, cy); }
void CMonitorDlg::OnShowWindow(BOOL bShow, UINT nStatus) { CDialog::OnShowWindow(bShow, nStatus); }
void CMonitorDlg::OnLButtonDown(UINT nFlags, CPoint point) { CDialog::OnLButtonDown(nFlags, point); }

void CMonitorDlg::OnDestroy() {
  if (m_onDestroy) m_onDestroy();
  ::RemovePropA(GetSafeHwnd(), AfxGetApp()->m_pszExeName);
  CDialog::OnDestroy();
}

// The dialog's virtual slots for Enter and Escape: the base class ends it.
void CMonitorDlg::OnOK() { CDialog::OnOK(); }
void CMonitorDlg::OnCancel() { CDialog::OnCancel(); }
