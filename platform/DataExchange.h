// Dialog data exchange: moving values between controls and members.
//
// Provides: CDataExchange and the exchange routines DDX_Text (int and string),
// DDV_MinMaxInt and DDX_Check, with the framework's validation messages in a
// message box and, on failure, the focus moved to the edit control with its
// whole text selected. The integer reading rule is ddx::ParseInt
// (platform/IntegerText.h).
#pragma once

#include <QString>
#include <optional>

#include "platform/IntegerText.h"
#include "platform/String.h"
#include "platform/WinTypes.h"

class CWnd;

// Thrown by CDataExchange::Fail and caught by UpdateData.
struct CUserException {};

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  CWnd* PrepareCtrl(int nIDC);
  CWnd* PrepareEditCtrl(int nIDC);
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;

 private:
  int m_idLastControl = 0;
  bool m_bEditLastControl = false;
};


void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
