/*
 * Moves values between dialog controls and variables: m_bSaveAndValidate true reads the control,
 * false fills it. Each DDX routine first records its control, and unreadable or out-of-range input
 * shows a message and ends in Fail, which returns to that control and throws. DDV_MinMaxInt takes
 * no control id, so call it straight after the DDX_Text whose value it checks.
 */
#include "platform/DataExchange.h"

#include <algorithm>
#include <climits>

#include "platform/WinApp.h"
#include "platform/Wnd.h"

namespace {

CString FormatRangeMessage(int minVal, int maxVal) {
  QString text = QString::fromUtf8(AfxFrameworkString(AFX_IDP_PARSE_INT_RANGE));
  text.replace(QStringLiteral("%1"), QString::number(minVal)).replace(QStringLiteral("%2"), QString::number(maxVal));
  return CString::FromQString(text);
}

}  // namespace


CWnd* CDataExchange::PrepareCtrl(int nIDC) {
  m_idLastControl = nIDC;
  m_bEditLastControl = false;
  return m_pDlgWnd->GetDlgItem(nIDC);
}

CWnd* CDataExchange::PrepareEditCtrl(int nIDC) {
  CWnd* w = PrepareCtrl(nIDC);
  // Must follow PrepareCtrl, which clears the flag.
  m_bEditLastControl = true;
  return w;
}

void CDataExchange::Fail() {
  if (CWnd* ctl = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
    ctl->SetFocus();
    if (m_bEditLastControl) ctl->SendMessage(EM_SETSEL, 0, -1);
  }
  throw CUserException();
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  CWnd* ctl = pDX->PrepareEditCtrl(nIDC);
  if (!ctl) return;
  if (pDX->m_bSaveAndValidate) {
    const std::optional<int> parsed = integertext::ParseInt(ctl->GetWindowText().ToQString());
    if (!parsed) {
      AfxMessageBox(AFX_IDP_PARSE_INT, MB_OK | MB_ICONEXCLAMATION);
      pDX->Fail();
    }
    // Fail throws, so unreadable text leaves value unchanged.
    value = *parsed;
  } else {
    CString text;
    text.Format("%d", value);
    // Setting an edit's text notifies the dialog of a change and resets the caret, so equal text
    // is left alone.
    if (!(ctl->GetWindowText() == text)) ctl->SetWindowText(text);
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  CWnd* ctl = pDX->PrepareEditCtrl(nIDC);
  if (!ctl) return;
  if (pDX->m_bSaveAndValidate)
    value = ctl->GetWindowText();
  else if (!(ctl->GetWindowText() == value))
    ctl->SetWindowText(value);
}

// Both bounds are allowed. On failure the variable already holds the rejected number.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  AfxMessageBox(FormatRangeMessage(minVal, maxVal), MB_OK | MB_ICONEXCLAMATION, AFX_IDP_PARSE_INT_RANGE);
  pDX->Fail();
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  CWnd* ctl = pDX->PrepareCtrl(nIDC);
  if (!ctl) return;
  if (pDX->m_bSaveAndValidate) {
    value = static_cast<int>(ctl->SendMessage(BM_GETCHECK));
  } else {
    // This also corrects the caller's variable: 3 becomes 0.
    if (value < 0 || value > 2) value = 0;
    ctl->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
  }
}
