// Dialog data exchange: moving values between controls and members.
//
// Provides:
// [X] CDataExchange, with the failing control's focus and, for an edit, its
//     whole text selected
// [X] DDX_Text for int (read by integertext::ParseInt, platform/IntegerText.h) and for
//     CString
// [X] DDV_MinMaxInt, with the framework's range message
// [X] DDX_Check
// [ ] the other DDX/DDV routines (doubles, list boxes, radio groups, ...):
//     the program uses none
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
