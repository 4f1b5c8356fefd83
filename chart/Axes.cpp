// The chart's frame, dotted grid, tick labels, axis titles and time base, and
// the choice of the temperature scale from a fresh reading.
#include <cstdio>
#include <cstring>

#include "chart/ChartMath.h"
#include "monitor/MonitorDlg.h"

namespace {

constexpr COLORREF kGridColour = 0x00FF0000;

// Measures a text on the context, then draws it with the top-left corner of
// its cell where place() puts it for that extent.
template <typename Place>
void DrawText(CDC& dc, const char* text, Place place) {
  const int length = static_cast<int>(std::strlen(text));
  const CSize extent = dc.GetTextExtent(text, length);
  const CPoint at = place(extent);
  dc.TextOut(at.x, at.y, text, length);
}

}  // namespace

// Reads the chip first, because the next range follows from the fresh temperature and the range in
// use. It draws nothing; DrawAxes picks up the new limits when it next runs.
void CMonitorDlg::UpdateTempScale() {
  ReadSensors();
  const chart::TempRange range = chart::NextRange(m_dReading[kTemperatureChannel], {m_dTempMin, m_dTempMax});
  m_dTempMin = range.min;
  m_dTempMax = range.max;
}

// Draws into the memory context only. Each font or pen is selected out again before it is deleted,
// so the context ends with the objects it came with.
void CMonitorDlg::DrawAxes() {
  const int fontHeight = chart::LabelFontHeight(m_nLeft);
  CFont labelFont;
  labelFont.CreateFont(fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN, nullptr);
  CFont* pOldFont = m_memDC.SelectObject(&labelFont);

  // Frame, in whatever pen the context holds: its default black pen.
  m_memDC.MoveTo(m_nLeft, m_nTop);
  m_memDC.LineTo(m_nRight, m_nTop);
  m_memDC.LineTo(m_nRight, m_nBottom);
  m_memDC.LineTo(m_nLeft, m_nBottom);
  m_memDC.LineTo(m_nLeft, m_nTop);

  CPen gridPen;
  gridPen.CreatePen(PS_DOT, 1, kGridColour);
  CPen* pOldPen = m_memDC.SelectObject(&gridPen);

  const int baseline = m_nHeight - m_nTop;
  for (int i = 0; i <= 5; ++i) {
    // Multiplying before dividing keeps the rounding from adding up: with a plot height of 153, i
    // = 5 gives 153, where 5 * (153 / 5) would stop at 150.
    const int y = baseline - (i * m_nPlotH) / 5;
    char text[32];
    std::snprintf(text, sizeof text, "%3d", chart::TickValue(i, m_dTempMax, m_dTempMin));
    DrawText(m_memDC, text, [&](CSize e) { return CPoint{m_nLeft - e.cx - 1, y - e.cy / 2}; });
    std::snprintf(text, sizeof text, "%2d", chart::TickValue(i, m_dVoltMax, m_dVoltMin));
    DrawText(m_memDC, text, [&](CSize e) { return CPoint{m_nRight + 1, y - e.cy / 2}; });
    // The two ends of the scale get labels but no grid line.
    if (i >= 1 && i <= 4) {
      m_memDC.MoveTo(m_nLeft, y);
      m_memDC.LineTo(m_nRight, y);
    }
  }
  for (int i = 1; i <= 9; ++i) {
    const int x = m_nLeft + (i * m_nPlotW) / 10;
    m_memDC.MoveTo(x, baseline);
    m_memDC.LineTo(x, m_nTop);
  }
  m_memDC.SelectObject(pOldPen);
  gridPen.DeleteObject();

  CFont titleFont;
  // The angle is in tenths of a degree, so 900 turns the text to run upwards.
  titleFont.CreateFont(fontHeight, 0, 900, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN, nullptr);
  CFont* pLabelFont = m_memDC.SelectObject(&titleFont);
  // The text climbs from its starting point, so its length e.cx counts vertically: with a height
  // of 191 and a length of 131 it starts at 161 and ends at 30, leaving 30 at both ends.
  DrawText(m_memDC, "Chip Temparature(deg.)", [&](CSize e) { return CPoint{3, m_nHeight - (m_nHeight - e.cx) / 2}; });
  DrawText(m_memDC, "Power Supply Voltage(V)",
           [&](CSize e) { return CPoint{m_nWidth - e.cy - 5, m_nHeight - (m_nHeight - e.cx) / 2}; });
  m_memDC.SelectObject(pLabelFont);
  titleFont.DeleteObject();

  // A quarter of the height outside the plot is half of one margin when top and bottom are equal:
  // for 191 and 153 the text is centred on 191 - 38 / 4 = 182.
  DrawText(m_memDC, chart::TimeBaseText(m_nInterval).c_str(), [&](CSize e) {
    return CPoint{m_nLeft + m_nPlotW / 2 - e.cx / 2, m_nHeight - (m_nHeight - m_nPlotH) / 4 - e.cy / 2};
  });

  m_memDC.SelectObject(pOldFont);
  labelFont.DeleteObject();
}
