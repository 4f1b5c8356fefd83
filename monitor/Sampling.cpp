// The heartbeat: timer ticks, the chip read per tick, and the sample history.
#include "monitor/MonitorDlg.h"
#include "monitor/PanelText.h"
#include "platform/Assert.h"

void CMonitorDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == 1) {
    TakeSample(1);
  } else if (nIDEvent == 2) {
    UpdateElapsed();
    TakeSample(-1);
  }
  RedrawChart();
  CDialog::OnTimer(nIDEvent);
}

// Reads the chip, repaints the panels and records the readings: committed
// unless nCommit is -1, in which case the slot after the last committed
// sample holds them until the next tick.
void CMonitorDlg::TakeSample(int nCommit) {
  CWnd* pPanel[kChannelCount];
  CDC* pDC[kChannelCount];
  for (int c = 0; c < kChannelCount; ++c) {
    pPanel[c] = GetDlgItem(kChannelRows[c].panel);
    HEVIK_ASSERT(pPanel[c] && "the monitor's template has a reading panel for every channel");
    pDC[c] = pPanel[c]->GetDC();
  }

  ReadSensors();
  if (nCommit != -1 && m_onCommit) m_onCommit(m_lastSample);

  for (int c = 0; c < kChannelCount; ++c) {
    DrawPanelFrame(pPanel[c], pDC[c], kChannelRows[c].colour);
    char text[32];
    FormatPanelText(m_dReading[c], text, sizeof text);
    DrawPanelText(pPanel[c], pDC[c], text);
    if (m_inAlarm && m_inAlarm(c)) DrawAlarmFrame(pPanel[c], pDC[c]);
  }
  for (int c = 0; c < kChannelCount; ++c) pPanel[c]->ReleaseDC(pDC[c]);

  for (int j = 0; j < kHistorySlots; ++j) m_xPos[j] = m_nLeft + (j * m_nPlotW) / 100;

  for (int c = 0; c < kChannelCount; ++c) {
    if (m_nSamples == kHistorySlots) {
      for (int j = 1; j < kHistorySlots; ++j) m_dHistory[c][j - 1] = m_dHistory[c][j];
      m_dHistory[c][kHistorySlots - 1] = m_dReading[c];
    } else {
      m_dHistory[c][m_nSamples] = m_dReading[c];
    }
  }
  if (m_nSamples == kHistorySlots) m_nSamples = kHistorySlots - 1;
  if (nCommit != -1) ++m_nSamples;
}
