#include "platform/Dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/FontMap.h"
#include "platform/QtCompat.h"
#include "platform/WinApp.h"

namespace {

// Rounds to the nearest whole number, halves away from zero, for a positive c; the 64-bit product
// cannot overflow. MulDiv(7, 6, 4) is 10.5 and gives (42 + 2) / 4 = 11; with -7 it gives -11.
int MulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

constexpr int kScreenDpi = 96;  // layouts are in pixels at 96 dots per inch

}  // namespace

// The top-level window of a dialog: turns keys, mouse clicks, close and state
// changes into the messages a dialog expects.
class DialogWidget : public QDialog {
 public:
  DialogWidget(CDialog* owner, QWidget* parent);
  void Detach() { m_owner = nullptr; }
  void SetFrameButtons(bool minimise, bool close) {
    m_minimiseBox = minimise;
    m_closeBox = close;
  }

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
  bool KeepsFixedSize();

  CDialog* m_owner;
  bool m_minimiseBox = false, m_closeBox = false;
  QElapsedTimer m_lastSnap;
  int m_snaps = 0;
};

DialogWidget::DialogWidget(CDialog* owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}

// QDialog's own handler is not called, so its built-in Enter and Escape handling does not run
// beside OnKey().
void DialogWidget::keyPressEvent(QKeyEvent* e) {
  if (m_owner) m_owner->OnKey(e->key(), e->modifiers());
}

void DialogWidget::closeEvent(QCloseEvent* e) {
  e->ignore();  // the title bar's close button is the system command SC_CLOSE
  if (m_owner) m_owner->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWidget::mousePressEvent(QMouseEvent* e) {
  if (!m_owner) return;
  const QPoint p = compat::MousePoint(e);
  if (e->button() == Qt::LeftButton) {
    // x goes in the low 16 bits and y in the high 16: the point (300, 20) packs to 20 * 65536 +
    // 300 = 1311020.
    const auto packed = static_cast<LPARAM>(MAKEWPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
    m_owner->SendMessage(WM_LBUTTONDOWN, 0x0001, packed);
  }
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* e) {
  if (m_owner) m_owner->ShowSystemMenu(e->globalPos());
}

// A dialog has a fixed size. Some window managers (fluxbox, icewm) grant
// any program's request to resize its window past its size hints, which
// would leave the dialog in a corner of a larger, empty window: the window
// is put back to the dialog's size instead, and the program is told of no
// other size. A window manager that insists (a tiling one) is given way
// after three tries within a second, rather than fought without end.
bool DialogWidget::KeepsFixedSize() {
  const QSize fixed = minimumSize();
  if (fixed != maximumSize() || size() == fixed || isMinimized()) return false;
  if (!m_lastSnap.isValid() || m_lastSnap.elapsed() > 1000) {
    m_lastSnap.start();
    m_snaps = 0;
  }
  if (++m_snaps > 3) return false;
  QPointer<DialogWidget> self(this);
  QTimer::singleShot(0, this, [self, fixed] {
    if (self && self->size() != fixed) self->resize(fixed);
  });
  return true;
}

void DialogWidget::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (KeepsFixedSize()) return;
  if (m_owner)
    m_owner->SendMessage(WM_SIZE, isMinimized() ? 1 : 0,
                         static_cast<LPARAM>(MAKEWPARAM(static_cast<WORD>(width()), static_cast<WORD>(height()))));
}

void DialogWidget::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_owner) m_owner->SendMessage(WM_SHOWWINDOW, TRUE, 0);
}

void DialogWidget::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  // A hide that comes from minimising is not reported as the dialog being hidden.
  if (m_owner && !isMinimized()) m_owner->SendMessage(WM_SHOWWINDOW, FALSE, 0);
}

bool DialogWidget::event(QEvent* e) {
  if (e->type() == QEvent::WinIdChange) {
    desktop::SetFrameButtons(this, m_minimiseBox, m_closeBox);
    desktop::RestoreProperties(this);
  }
  if (e->type() == QEvent::WindowStateChange && isMinimized() && m_owner) {
    // Minimised by the window manager's button: the command arrives afterwards.
    m_owner->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
  return QDialog::event(e);
}

// Replaces QDialog's closing, so that the command's handler decides. EndDialog() closes through
// done(), which is not overridden here and so does not come back as another command.
void DialogWidget::reject() {
  if (m_owner) m_owner->SendMessage(WM_COMMAND, IDCANCEL, 0);
}

void DialogWidget::accept() {
  if (m_owner) m_owner->SendMessage(WM_COMMAND, IDOK, 0);
}

// ---- dialogs ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

// Virtual calls made from here reach CDialog's versions only; a derived class that must handle
// WM_DESTROY itself has to have DestroyWindow() called earlier.
CDialog::~CDialog() { DestroyWindow(); }

CWnd* CDialog::GetOwner() const {
  if (m_pParentWnd) return m_pParentWnd;
  CWnd* main = AfxGetMainWnd();
  return main == this ? nullptr : main;
}

// Width and height are rounded on their own, not as the difference of two edges, so equal controls
// stay equally large wherever they stand. With base units 6 by 12, (7, 7, 50, 14) gives left 11,
// top 11, width 75 and height 21.
CRect CDialog::MapDialogRect(int x, int y, int cx, int cy) const {
  const int left = MulDiv(x, m_baseUnits.cx, 4), top = MulDiv(y, m_baseUnits.cy, 8);
  return {left, top, left + MulDiv(cx, m_baseUnits.cx, 4), top + MulDiv(cy, m_baseUnits.cy, 8)};
}

bool CDialog::BuildFromTemplate(const res::DialogTemplate& tmpl) {
  const int em = MulDiv(tmpl.pointSize, kScreenDpi, 72);
  m_font = gdi::MapFont(tmpl.typeface, -em, FW_NORMAL, DEFAULT_CHARSET);
  // The base units are those of the template's face as the mapping stands
  // for it, whichever face draws: the horizontal one from its letters' mean
  // width, the vertical one its cell height as the template's Japanese faces
  // define it: one em. (IPAGothic's own ascent plus descent is 1.075 em,
  // which would stretch every layout by a pixel in twelve.)
  m_baseUnits = {(gdi::AlphabetWidth(tmpl.typeface, em) / 26 + 1) / 2, em};

  CWnd* owner = GetOwner();
  auto* widget = new DialogWidget(this, owner ? owner->Widget() : nullptr);
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (tmpl.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (tmpl.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  widget->setWindowFlags(flags);  // before the native window exists
  widget->SetFrameButtons(tmpl.style & WS_MINIMIZEBOX, tmpl.style & WS_SYSMENU);
  widget->setFont(m_font);
  widget->setWindowTitle(QString::fromUtf8(tmpl.caption) + QString::fromStdString(m_captionSuffix));
  const CRect client = MapDialogRect(0, 0, tmpl.cx, tmpl.cy);
  widget->setFixedSize(client.Width(), client.Height());
  AttachWidget(widget, nullptr, 0, tmpl.style);
  m_dialogWidget = widget;
  // Alt+Space opens the system menu wherever the focus is in the window: as
  // a shortcut it is taken before the focused control sees the key, so an
  // edit types no blank and a button is not pressed.
  auto* systemMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), widget);
  systemMenuKey->setContext(Qt::WindowShortcut);
  QObject::connect(systemMenuKey, &QShortcut::activated, widget,
                   [this] { ShowSystemMenu(m_dialogWidget->mapToGlobal(QPoint(0, 0))); });

  for (const res::DialogItem& item : tmpl.items) {
    auto child = std::make_unique<CWnd>();
    child->AttachWidget(nullptr, this, item.id, item.style);
    const CRect r = MapDialogRect(item.x, item.y, item.cx, item.cy);
    controls::Create(item, QRect(r.left, r.top, r.Width(), r.Height()), widget, child.get(), m_font);
    AddChild(std::move(child));
  }
  return true;
}

BOOL CDialog::Create() {
  if (m_pWidget) return FALSE;
  const res::DialogTemplate* tmpl = res::FindDialog(static_cast<int>(m_nIDHelp));
  if (!tmpl || !BuildFromTemplate(*tmpl)) return FALSE;
  // Runs before the window is shown, so the controls are filled when first seen. An override that
  // returns FALSE keeps the focus it has set itself.
  if (OnInitDialog()) FocusFirstTabStop();
  if (tmpl->style & WS_VISIBLE) {
    CentreOnOwner();
    m_dialogWidget->show();
  }
  return TRUE;
}

// Returns -1 when the window cannot be created, otherwise what EndDialog() stored. The result is
// kept in the dialog, not the widget, because the widget is deleted before the return.
long long CDialog::DoModal() {
  if (!Create()) return -1;
  CentreOnOwner();
  m_result = -1;
  m_inModalLoop = true;
  m_dialogWidget->exec();
  m_inModalLoop = false;
  DestroyWindow();
  return m_result;
}

// Inside DoModal() this only makes exec() return; the window is destroyed there, after the calling
// handler has finished. A dialog made with Create() alone is hidden and lives until
// DestroyWindow().
void CDialog::EndDialog(int nResult) {
  m_result = nResult;
  if (!m_dialogWidget) return;
  if (m_inModalLoop)
    m_dialogWidget->done(nResult);
  else
    m_dialogWidget->hide();
}

void CDialog::DestroyWindow() {
  if (!m_dialogWidget) return;
  // Sent first, while the controls still exist for a handler to read. Detach() and Forget() need
  // the widget too, so the deletion comes last.
  SendMessage(WM_DESTROY);
  KillAllTimers();  // timers end with the window
  m_dialogWidget->Detach();
  desktop::Forget(m_dialogWidget);
  delete m_dialogWidget;
  m_dialogWidget = nullptr;
}

void CDialog::FocusFirstTabStop() {
  for (QWidget* w : compat::DirectChildren<QWidget*>(m_dialogWidget)) {
    CWnd* wnd = CWnd::FromWidget(w);
    if (wnd && (wnd->Style() & WS_TABSTOP)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

// Centres the dialog with its frame on its owner's frame, or on the screen's
// work area: the window manager's frame is asked for before the dialog is
// mapped, and the client placed inside where the frame should go.
void CDialog::CentreOnOwner() {
  if (!m_dialogWidget) return;
  CWnd* owner = GetOwner();
  QWidget* ownerWidget = owner ? owner->Widget() : nullptr;
  QRect area;
  if (ownerWidget && ownerWidget->isVisible() && !ownerWidget->isMinimized()) {
    area = ownerWidget->geometry().marginsAdded(desktop::FrameExtents(ownerWidget));
  } else {
    QScreen* screen = QGuiApplication::primaryScreen();
    area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  }
  const QMargins frame = desktop::FrameExtents(m_dialogWidget);
  const QSize client = m_dialogWidget->size();
  const QSize framed = client.grownBy(frame);
  // In a work area of 1024 by 768 the centre is (511, 383). A client of 300 by 200 with a frame of
  // 4 left, 24 top, 4 right and 4 bottom is 308 by 228 framed, so the frame starts at (357, 269)
  // and the client at (361, 293).
  const QPoint frameTopLeft = area.center() - QPoint(framed.width() / 2, framed.height() / 2);
  m_dialogWidget->setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), client));
}

// Falls back to IDOK when there is no window or no default button with a CWnd.
int CDialog::DefaultButtonId() const {
  for (QPushButton* b : m_dialogWidget ? m_dialogWidget->findChildren<QPushButton*>() : QList<QPushButton*>()) {
    if (b->isDefault())
      if (CWnd* wnd = CWnd::FromWidget(b)) return wnd->GetDlgCtrlID();
  }
  return IDOK;
}

void CDialog::OnKey(int qtKey, Qt::KeyboardModifiers mods) {
  switch (qtKey) {
    case Qt::Key_Escape: SendMessage(WM_COMMAND, IDCANCEL, 0); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: SendMessage(WM_COMMAND, static_cast<WPARAM>(DefaultButtonId()), 0); break;
    case Qt::Key_F1: SendMessage(WM_HELP, 0, static_cast<LPARAM>(compat::FlagsToInt(mods))); break;
    default: break;
  }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Closing takes the same path as Cancel, so an OnCancel() mapped to IDCANCEL sees both.
    case WM_CLOSE: SendMessage(WM_COMMAND, IDCANCEL, 0); return 0;
    case WM_HELP: {
      // F1 with Shift, Ctrl or Alt held asks for no help.
      const auto mods = compat::FlagsFromInt<Qt::KeyboardModifiers>(static_cast<int>(lParam));
      if (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return 0;
      if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_HELP, 0);
      return 1;
    }
    case WM_COMMANDHELP: return OnCommandHelp(wParam, lParam);
    default: return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM) {
  if (m_nIDHelp == 0) return FALSE;
  if (CWinApp* app = AfxGetApp()) app->WinHelp(HID_BASE_RESOURCE + m_nIDHelp, HELP_CONTEXT);
  return TRUE;
}

HBRUSH CDialog::OnCtlColor(CDC*, CWnd*, UINT) { return DialogBackgroundBrush(); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed transfer leaves the dialog open with its input.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
