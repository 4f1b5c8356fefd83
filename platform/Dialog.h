// Dialogs built from templates.
//
// Provides: CDialog, which creates its window and controls from a dialog
// template (positions in dialog units, converted with the base units of the
// template's font), runs it modally with DoModal in a nested event loop in
// which timers keep firing, centres it over its owner or the work area,
// routes Enter and Escape to IDOK and IDCANCEL, answers F1 with the help
// context of its template, and ends it with EndDialog. Create() builds and
// initialises the window without a modal loop, for tests and modeless use.
#pragma once

#include <QFont>
#include <string>

#include "platform/Resources.h"
#include "platform/Wnd.h"

class DialogWidget;

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  virtual long long DoModal();
  BOOL Create();
  void EndDialog(int nResult);
  // Text added after the template's caption (for example, a mode the window is in).
  void SetCaptionSuffix(const char* suffix) { m_captionSuffix = suffix ? suffix : ""; }
  CWnd* GetOwner() const override;
  void DestroyWindow();

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

  UINT TemplateId() const { return m_nIDHelp; }
  // Base units of the dialog font: pixels per 4 horizontal and 8 vertical units.
  CSize BaseUnits() const { return m_baseUnits; }
  CRect MapDialogRect(int x, int y, int cx, int cy) const;

  // Entry points of DialogWidget.
  void OnKey(int qtKey, Qt::KeyboardModifiers mods);
  void CentreOnOwner();
  int DefaultButtonId() const;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

  UINT m_nIDHelp;
  CWnd* m_pParentWnd;

 private:
  bool BuildFromTemplate(const res::DialogTemplate& tmpl);
  void FocusFirstTabStop();

  QFont m_font;
  CSize m_baseUnits{6, 12};
  DialogWidget* m_dialogWidget = nullptr;
  bool m_inModalLoop = false;
  int m_result = -1;
  std::string m_captionSuffix;
};
