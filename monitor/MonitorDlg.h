// CMonitorDlg: the monitor's one window and the whole state of the monitor.
//
// Its operations are spread over the files of their subsystem: initialisation
// and control handling in monitor/MonitorDlg.cpp, sampling in
// monitor/Sampling.cpp, panels and elapsed time in monitor/Panels.cpp, the
// chip read in monitor/ReadSensors.cpp, and the chart in chart/.
#pragma once

#include <ctime>
#include <functional>
#include <optional>

#include "monitor/Channels.h"
#include "platform/DataExchange.h"
#include "platform/Dialog.h"
#include "platform/FramePace.h"
#include "platform/Gdi.h"
#include "platform/String.h"
#include "chip/Sample.h"

constexpr int kHistorySlots = 100;

// Added to the caption while the chip's readings are stale.
constexpr const char* kStaleMarker = " - 読み取り失敗・古い値 (stale)";

// Posted by RedrawChart: compose the chart's picture.
constexpr UINT WM_COMPOSECHART = WM_APP + 1;

class CMonitorDlg : public CDialog {
 public:
  explicit CMonitorDlg(CWnd* pParent = nullptr);
  ~CMonitorDlg() override;

  // ---- state, in declaration order
  int m_nLastLen;
  BYTE m_bShow[kChannelCount];
  int m_nSamples;
  int m_xPos[kHistorySlots];
  double m_dHistory[kChannelCount][kHistorySlots];
  CDC m_memDC;
  int m_nWidth;
  int m_nHeight;
  int m_nPlotW;
  int m_nPlotH;
  int m_nLeft;
  int m_nTop;
  int m_nRight;
  int m_nBottom;
  double m_dTempMax;
  double m_dTempMin;
  double m_dVoltMax;
  double m_dVoltMin;
  std::time_t m_tNow;
  std::time_t m_tStart;
  CBitmap m_bitmap;
  double m_dReading[kChannelCount];
  int m_nInterval;
  CString m_strElapsed;
  BOOL m_bCheckTemp;
  BOOL m_bCheckVcore;
  BOOL m_bCheckVio;
  BOOL m_bCheck5V;
  BOOL m_bCheck12V;
  HICON m_hIcon;
  CBrush m_brushVio;

  // ---- overridden operations
  void WinHelp(DWORD dwData, UINT nCmd = HELP_CONTEXT) override;
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // ---- sensor, sampling, panels, chart
  void ReadSensors();
  void ShowStale(bool stale);
  void OnTimer(UINT_PTR nIDEvent);
  void TakeSample(int nCommit);
  void DrawPanelFrame(CWnd* pPanel, CDC* pDC, COLORREF colour);
  void DrawAlarmFrame(CWnd* pPanel, CDC* pDC);
  void DrawPanelText(CWnd* pPanel, CDC* pDC, const char* text);
  void UpdateElapsed();
  void UpdateTempScale();
  void DrawAxes();
  void RedrawChart();
  void ComposeChart();
  void DrawDot(CDC* pDC, int r, int x, int y, COLORREF colour);

  // ---- handlers
  void OnSysCommand(UINT nID, LPARAM lParam);
  HCURSOR OnQueryDragIcon();
  void OnVcore();
  void OnVio();
  void On5Volt();
  void On12Volt();
  void OnChipTemp();
  void OnUpdateInterval();
  void OnSize(UINT nType, int cx, int cy);
  void OnShowWindow(BOOL bShow, UINT nStatus);
  void OnDestroy();
  void OnChangeInterval();
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  void OnLButtonDown(UINT nFlags, CPoint point);
  LRESULT OnComposeChart(WPARAM wParam, LPARAM lParam);

  // A composition of the chart is posted and not yet run.
  bool m_bComposePosted = false;
  pace::FrameClock m_composeFrames;
  // The caption carries the stale marker.
  bool m_bStale = false;
  // The last sample read from the chip.
  sensor::Sample m_lastSample;
  // Watching, when asked for: handed each committed sample, and asked which
  // channels are in alarm, whose panels then carry an alarm frame.
  std::function<void(const sensor::Sample& sample)> m_onCommit;
  std::function<bool(int channel)> m_inAlarm;
  // A system-menu item of an opt-in feature, appended after the program's
  // own, and what choosing it does; and what goes when the window goes,
  // before the window itself (boxes it owns).
  struct MenuExtra {
    UINT id;
    UINT textId;
    std::function<void()> choose;
  };
  std::optional<MenuExtra> m_menuExtra;
  std::function<void()> m_onDestroy;

 private:
  void OnChannelButton(int channel);

  DECLARE_MESSAGE_MAP()
};
