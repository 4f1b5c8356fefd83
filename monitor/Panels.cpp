// The reading panels and the elapsed-time text.
#include <cmath>
#include <cstring>

#include "monitor/MonitorDlg.h"
#include "monitor/PanelText.h"
#include "platform/Clock.h"

void CMonitorDlg::DrawPanelFrame(CWnd* pPanel, CDC* pDC, COLORREF colour) {
  CRect rc;
  pPanel->GetClientRect(&rc);
  CPen pen;
  pen.CreatePen(PS_SOLID, 2, colour);
  CPen* pOldPen = pDC->SelectObject(&pen);
  // Filled with the context's brush, so the previous reading is wiped too.
  pDC->Rectangle(rc.left, rc.top, rc.right, rc.bottom);
  pDC->SelectObject(pOldPen);
  pen.DeleteObject();
}

// A channel in alarm: a red and a black ring just inside the panel's own (the
// black one tells it apart on the red temperature panel too), drawn after
// the reading, in the margin its text leaves free.
void CMonitorDlg::DrawAlarmFrame(CWnd* pPanel, CDC* pDC) {
  CRect rc;
  pPanel->GetClientRect(&rc);
  const struct {
    int inset;
    COLORREF colour;
  } rings[] = {{2, RGB(255, 0, 0)}, {3, RGB(0, 0, 0)}};
  for (const auto& ring : rings) {
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, ring.colour);
    CPen* pOldPen = pDC->SelectObject(&pen);
    pDC->MoveTo(rc.left + ring.inset, rc.top + ring.inset);
    pDC->LineTo(rc.right - 1 - ring.inset, rc.top + ring.inset);
    pDC->LineTo(rc.right - 1 - ring.inset, rc.bottom - 1 - ring.inset);
    pDC->LineTo(rc.left + ring.inset, rc.bottom - 1 - ring.inset);
    pDC->LineTo(rc.left + ring.inset, rc.top + ring.inset);
    pDC->SelectObject(pOldPen);
    pen.DeleteObject();
  }
}

void CMonitorDlg::DrawPanelText(CWnd* pPanel, CDC* pDC, const char* text) {
  CRect rc;
  pPanel->GetClientRect(&rc);
  const int length = static_cast<int>(std::strlen(text));
  CSize extent;
  GetTextExtentPoint(&m_memDC, text, length, &extent);  // measured in the chart context's font
  const CPoint at = PanelTextOrigin({rc.right - rc.left, rc.bottom - rc.top}, extent);
  pDC->TextOut(at.x, at.y, text, length);
}

void CMonitorDlg::UpdateElapsed() {
  m_tNow = platform::Time();
  const double elapsed = std::difftime(m_tNow, m_tStart);
  double hours = 0, minutes = 0;
  std::modf(elapsed * 0.0002777777777777778, &hours);
  std::modf((elapsed - hours * 3600.0) * 0.016666666666666666, &minutes);
  const double seconds = (elapsed - hours * 3600.0) - minutes * 60.0;
  m_strElapsed.Format("経過時間 %02d:%02d:%02d", static_cast<int>(hours), static_cast<int>(minutes),
                      static_cast<int>(seconds));
  UpdateData(FALSE);
}
