// Dialogs built from templates.
//
// Provides:
// [X] CDialog::Create: the window and its controls from a dialog template
//     (positions in dialog units, converted with the base units of the
//     template's font); builds and initialises without a modal loop
// [X] DoModal, in a nested event loop in which timers keep firing; EndDialog
// [X] centring with the window manager's frame, over the owner or the work area
// [X] Enter and Escape routed to IDOK and IDCANCEL; F1 answered with the help
//     context of the template; the title bar's close as SC_CLOSE
// [ ] modeless dialogs beyond Create, dialog resizing, DS_CENTER and other
//     template styles: the templates use none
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
