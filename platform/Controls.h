// Qt widgets behind the dialogs' controls and windows.
//
// Provides: the widget for each control kind a dialog template holds (static
// text, white rectangle with its frames, icon, multi-line edit, push-like check
// box, push button), their notifications to the parent window as WM_COMMAND,
// their colour query (WM_CTLCOLOR) before painting, and DialogWidget, the
// top-level window of a dialog, which turns keys, mouse clicks, close and
// state changes into the messages a dialog expects.
#pragma once

#include <QDialog>
#include <QImage>

#include "platform/Resources.h"
#include "platform/WinTypes.h"

class CWnd;
class CDialog;

namespace controls {

// Pixel widths of a control's frame on each side: its client area lies inside.
int FrameWidth(int kind, DWORD style, DWORD exStyle);  // kind: a ControlKind

QWidget* Create(const res::DialogItem& item, QWidget* parent, CWnd* wnd, const QFont& font);

// The client pixels of a white-rectangle control, or nullptr for other kinds.
QImage* Surface(QWidget* control);

// An edit's text, or nullptr for other kinds.
const QString* EditText(QWidget* control);

// Marks for repainting what drawing on a control's client pixels changed.
void InvalidateClient(QWidget* control);

// How long an edit's caret keeps blinking without input before it rests,
// shown and steady (10 s; edits created afterwards take a new value).
void SetCaretRestAfter(int ms);

}  // namespace controls

class DialogWidget : public QDialog {
 public:
  DialogWidget(CDialog* owner, QWidget* parent);
  void Detach() { m_owner = nullptr; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool event(QEvent* e) override;
  void reject() override;
  void accept() override;

 private:
  CDialog* m_owner;
};
