// One complete picture of the chart, composed on the memory context and copied
// to the chart control in one block transfer. The memory context's bitmap is
// the control's own surface (see CreateCompatibleBitmap), so the picture is
// composed where it is shown and the transfer copies nothing; the screen gets
// it when the control's context is given back.
#include "chart/ChartMath.h"
#include "monitor/MonitorDlg.h"
#include "platform/Assert.h"

// Every redraw reads the chip and lets the temperature scale follow it. The
// picture is composed once for all the redraws asked for before the window
// next takes its queued messages: the two ticks that fall due together each
// second ask twice, and only the second picture would ever be shown.
void CMonitorDlg::RedrawChart() {
  UpdateTempScale();
  if (m_bComposePosted) return;
  m_bComposePosted = PostMessage(WM_COMPOSECHART) != FALSE;
  if (!m_bComposePosted) ComposeChart();  // no window to post to
}

// No more compositions than the screen shows pictures: one asked for within
// a frame of the last waits for the frame's end and then shows the latest
// state, serving every redraw asked for meanwhile.
LRESULT CMonitorDlg::OnComposeChart(WPARAM, LPARAM) {
  const pace::Micros wait = m_composeFrames.Wait();
  if (wait > pace::Micros{0} &&
      PostMessageAfter(std::chrono::ceil<std::chrono::milliseconds>(wait), WM_COMPOSECHART))
    return 0;
  m_bComposePosted = false;  // first: a composition that fails must not block the next
  m_composeFrames.Ran();
  ComposeChart();
  return 0;
}

namespace {
// What DrawAxes makes: the label font, the grid pen and the title font.
constexpr int kAxesObjects = 3;
}  // namespace

void CMonitorDlg::ComposeChart() {
  // Every drawing object the picture needs can be made before its first pixel
  // changes, or the picture is left as shown: the axes' three and a pen and a
  // brush for each dot.
  std::int64_t dots = 0;
  for (int c = 0; c < kChannelCount; ++c)
    if (m_bShow[c] == 1 && m_nSamples >= 2) dots += m_nSamples - 1;
  if (!gdi::CanCreate(kAxesObjects + 2 * dots)) throw CResourceException();

  m_memDC.PatBlt(0, 0, m_nWidth, m_nHeight, WHITENESS);
  DrawAxes();

  if (m_nSamples >= 2) {
    const int baseline = m_nHeight - m_nTop;
    for (int c = 0; c < kChannelCount; ++c) {
      if (m_bShow[c] != 1) continue;
      const bool temperature = c == kTemperatureChannel;
      const double lo = temperature ? m_dTempMin : m_dVoltMin;
      const double hi = temperature ? m_dTempMax : m_dVoltMax;
      for (int j = 1; j < m_nSamples; ++j) {
        const int y0 = chart::ValueToRow(m_dHistory[c][j - 1], lo, hi, baseline, m_nPlotH);
        const int y1 = chart::ValueToRow(m_dHistory[c][j], lo, hi, baseline, m_nPlotH);
        // The segment takes the context's default pen; only the dot is coloured.
        m_memDC.MoveTo(m_xPos[j - 1], y0);
        m_memDC.LineTo(m_xPos[j], y1);
        DrawDot(&m_memDC, 2, m_xPos[j], y1, kChannelRows[c].colour);
      }
    }
  }

  CWnd* pChart = GetDlgItem(IDC_CHART);
  HEVIK_ASSERT(pChart && "the monitor's template has a chart control (IDC_CHART)");
  CDC* pDC = pChart->GetDC();
  pDC->BitBlt(0, 0, m_nWidth, m_nHeight, &m_memDC, 0, 0, SRCCOPY);
  pChart->ReleaseDC(pDC);
}

void CMonitorDlg::DrawDot(CDC* pDC, int r, int x, int y, COLORREF colour) {
  CPen pen(PS_SOLID, 1, colour);  // both throw CResourceException on failure
  CBrush brush(colour);
  CPen* pOldPen = pDC->SelectObject(&pen);
  CBrush* pOldBrush = pDC->SelectObject(&brush);
  pDC->Ellipse(x - r, y - r, x + r, y + r);
  pDC->SelectObject(pOldPen);
  pDC->SelectObject(pOldBrush);
  brush.DeleteObject();
  pen.DeleteObject();
}
