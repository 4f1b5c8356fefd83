/*
 * Lets window objects that handle numbered messages run on top of Qt widgets. A message passes
 * from SendMessage through WindowProc to OnWndMsg, which looks for a handler in the message maps
 * from the most derived class down to the base; what nobody handles ends in DefWindowProc.
 * AttachWidget ties a window to its widget in both directions, and posted messages find their
 * window again through that tie when they come due. Timer ticks, system menu choices and icon
 * changes are sent as messages too, so a derived class can intercept them in its map. Child
 * windows belong to their parent, while device contexts are handed out by GetDC and given back
 * through ReleaseDC.
 */
#include "platform/Wnd.h"

#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "platform/DataExchange.h"
#include "platform/Desktop.h"
#include "platform/Help.h"
#include "platform/Present.h"
#include "platform/Resources.h"
#include "platform/Timers.h"
#include "platform/WinApp.h"

// ---- command targets -------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The entry with a null handler ends the table: FindEntry stops on it, so each map needs one,
  // even an empty map.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
  // The null base getter marks the end of the chain of maps.
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the most derived map first and returns the first match, so a derived class's entry
// hides a base entry for the same message. Code and id are compared for WM_COMMAND only; a lookup
// such as FindEntry(WM_TIMER, 0, 0) matches on the message number alone.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != message) continue;
      if (message == WM_COMMAND && (e->nCode != code || e->nID != id)) continue;
      return e;
    }
  }
  return nullptr;
}

// Finding an entry is what counts as handled; the handler's own return value is dropped, and it
// gets zeros as parameters.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
  if (!e) return FALSE;
  e->pfn(this, 0, 0);
  return TRUE;
}

// ---- menus -----------------------------------------------------------------

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const char* lpszNewItem) {
  m_items.push_back({nFlags, static_cast<UINT>(nIDNewItem), lpszNewItem ? lpszNewItem : ""});
  return TRUE;
}

// ---- windows ---------------------------------------------------------------

HBRUSH DialogBackgroundBrush() {
  // One brush shared by all callers and made on first use. The static keeps ownership, so callers
  // must not delete the handle.
  static CBrush brush;
  if (!brush.GetSafeHandle()) brush.CreateSolidBrush(RGB(0xEF, 0xEF, 0xEF));
  return brush.GetSafeHandle();
}

CWnd::CWnd() = default;

// The comparison with this matters when another window has since been attached to the same widget:
// its link must stay.
CWnd::~CWnd() {
  // A widget that outlives its window no longer leads to it.
  if (m_pWidget && FromWidget(m_pWidget) == this) m_pWidget->setProperty("hevikCWnd", QVariant());
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

namespace {
// A posted message, sent when it comes due to the window its widget still
// has then. Qt drops it with the widget; the widget can outlive its window.
auto Delivery(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam) {
  // The parameters are copied as plain numbers, so whatever a pointer in lParam leads to must
  // still exist at delivery.
  return [widget, message, wParam, lParam] {
    if (CWnd* wnd = CWnd::FromWidget(widget)) wnd->SendMessage(message, wParam, lParam);
  };
}
}  // namespace

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* widget = m_pWidget;
  if (!widget) return FALSE;
  // A queued call is a normal-priority posted event, and Qt posts repaint
  // requests at low priority, so the message runs before the repaint.
  QMetaObject::invokeMethod(widget, Delivery(widget, message, wParam, lParam), Qt::QueuedConnection);
  return TRUE;
}

BOOL CWnd::PostMessageAfter(std::chrono::milliseconds delay, UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* widget = m_pWidget;
  if (!widget) return FALSE;
  // Each call starts its own one-shot timer, so a repeated call adds a second delivery; SetTimer,
  // by contrast, replaces the period of an id.
  QTimer::singleShot(delay, Qt::PreciseTimer, widget, Delivery(widget, message, wParam, lParam));
  return TRUE;
}

// The try block covers handlers and default processing alike. A message stopped by a
// CResourceException returns 0 to its sender; other exception types pass through.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  try {
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  } catch (const CResourceException& e) {
    // A handler that could not create a drawing object stops there; the
    // window goes on with the next message.
    std::fprintf(stderr, "Hevik: message 0x%04X stopped: %s\n", message, e.what());
  }
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Recorded so that Default() can repeat the message being handled. It is a stack because a
  // handler may send this window further messages before it calls Default() for its own.
  m_messageStack.push_back({message, wParam, lParam});
  BOOL handled = FALSE;
  if (message == WM_COMMAND) {
    // A command leaves *pResult untouched, so the sender of a handled command gets 0.
    handled = OnCommand(wParam, lParam);
  } else if (const AFX_MSGMAP_ENTRY* e = FindEntry(message, 0, 0)) {
    *pResult = e->pfn(this, wParam, lParam);
    handled = TRUE;
  }
  m_messageStack.pop_back();
  return handled;
}

// wParam packs the id in the low word and the notification code in the high word: 0x03000005 is
// EN_CHANGE (0x0300) from control 5. A nonzero lParam marks a control's notification. While
// UpdateData holds the lock, these are reported as handled without reaching a handler.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (lParam != 0 && m_bLockNotify) return TRUE;  // raised by an exchange of our own
  if (OnCmdMsg(id, static_cast<int>(code))) return TRUE;
  CWinApp* app = AfxGetApp();
  // Only the main window passes on commands it has no entry for, and only those that do not come
  // from a control.
  if (app && app->m_pMainWnd == this && lParam == 0) return app->OnCmdMsg(id, static_cast<int>(code));
  return FALSE;
}

// Works from the recorded message, so arguments that a handler has changed have no effect on the
// default processing.
LRESULT CWnd::Default() {
  if (m_messageStack.empty()) return 0;
  const Message m = m_messageStack.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A control gets the first say, and its result stands even when it is 0.
  if (LRESULT result = 0; m_control && m_control->DefaultMessage(message, wParam, lParam, result)) return result;
  QWidget* w = m_pWidget;
  switch (message) {
    case WM_SETICON: {
      auto icon = reinterpret_cast<HICON>(lParam);
      if (w && icon) {
        // The pixmap is added to a copy of the present icon, so the small and the big image end up
        // together in one QIcon instead of replacing each other.
        QIcon qicon = w->windowIcon();
        qicon.addPixmap(QPixmap::fromImage(wParam == ICON_BIG ? icon->large : icon->small));
        w->setWindowIcon(qicon);
      }
      return 0;
    }
    case WM_CTLCOLOR:
      return reinterpret_cast<LRESULT>(DialogBackgroundBrush());
    case WM_SYSCOMMAND:
      if (!w) return 0;
      // The low four bits are not part of the command: 0xF012 & 0xFFF0 gives 0xF010, which is
      // SC_MOVE.
      switch (wParam & 0xFFF0) {
        // WM_CLOSE has no case in this switch, so actually closing is left to the window's own
        // handler.
        case SC_CLOSE: SendMessage(WM_CLOSE); break;
        case SC_MINIMIZE: w->showMinimized(); break;
        case SC_RESTORE: w->showNormal(); break;
        case SC_MOVE:
          // The native window handle is null until Qt has created it, and then there is nothing to
          // move.
          if (QWindow* h = w->windowHandle()) h->startSystemMove();
          break;
        default: break;
      }
      return 0;
    default:
      return 0;
  }
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnDestroy() { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }

// A top-level window gives the desktop's handle; a child gives its object's address, which is
// unique only within this process and while the child lives.
HWND CWnd::GetSafeHwnd() const {
  if (!m_pWidget) return 0;
  return m_pWidget->isWindow() ? desktop::HandleOf(m_pWidget) : static_cast<HWND>(reinterpret_cast<std::uintptr_t>(this));
}

// Looks at direct children only; the first one with the id wins, and the parent keeps ownership.
CWnd* CWnd::GetDlgItem(int nID) const {
  for (const auto& child : m_children)
    if (child->m_nID == nID) return child.get();
  return nullptr;
}

CWnd* CWnd::GetTopLevelParent() {
  CWnd* w = this;
  while (w->m_pParent) w = w->m_pParent;
  return w;
}

UINT CWnd::CtlColorKind(const CWnd* pWnd) {
  if (!pWnd || !pWnd->m_control) return CTLCOLOR_DLG;
  return pWnd->m_control->ColorKind();
}

// The property must be read back as the same CWnd pointer that AttachWidget stored, since it
// travels as void*. A property never set or already cleared gives null.
CWnd* CWnd::FromWidget(const QWidget* widget) {
  return widget ? static_cast<CWnd*>(widget->property("hevikCWnd").value<void*>()) : nullptr;
}

// Records the parent without joining its list of children; ownership passes separately, through
// AddChild.
void CWnd::AttachWidget(QWidget* widget, CWnd* parent, int id, DWORD style, Control* control) {
  m_pWidget = widget;
  if (widget) widget->setProperty("hevikCWnd", QVariant::fromValue<void*>(this));
  m_pParent = parent;
  m_nID = id;
  m_style = style;
  m_control = control;
}

void CWnd::AddChild(std::unique_ptr<CWnd> child) { m_children.push_back(std::move(child)); }

void CWnd::GetClientRect(CRect* rect) const {
  if (!rect) return;
  *rect = {};
  if (!m_pWidget) return;
  // The frame is taken off both sides: a width of 100 with a frame of 2 leaves 96, and a width of
  // 3 leaves 0, not -1.
  const int frame = m_control ? m_control->FrameWidth() : 0;
  rect->right = std::max(0, m_pWidget->width() - 2 * frame);
  rect->bottom = std::max(0, m_pWidget->height() - 2 * frame);
}

void CWnd::SetWindowText(const char* text) {
  const QString s = QString::fromUtf8(text ? text : "");
  if (m_control)
    m_control->SetText(s);
  else if (m_pWidget && m_pWidget->isWindow()) {
    m_pWidget->setWindowTitle(s);
    present::FlushSoon();  // no paint pass may come to send it
  }
}

CString CWnd::GetWindowText() const {
  if (m_control) return CString::FromQString(m_control->Text());
  if (m_pWidget && m_pWidget->isWindow()) return CString::FromQString(m_pWidget->windowTitle());
  return {};
}

BOOL CWnd::IsIconic() const { return m_pWidget && m_pWidget->isMinimized(); }

// SW_RESTORE is the only value that changes anything; the result is the visibility before the
// call.
BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) return FALSE;
  const BOOL wasVisible = m_pWidget->isVisible();
  if (nCmdShow == SW_RESTORE) m_pWidget->showNormal();
  return wasVisible;
}

CWnd* CWnd::SetFocus() {
  if (m_pWidget) m_pWidget->setFocus(Qt::OtherFocusReason);
  return nullptr;
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
  return nullptr;
}

QImage* CWnd::ClientSurface() {
  if (m_control)
    if (QImage* s = m_control->Surface()) return s;
  CRect rc;
  GetClientRect(&rc);
  // What was drawn survives from call to call until the client size changes; then a fresh white
  // image takes its place. The minimum of 1 by 1 is there because a QImage of zero size is null
  // and cannot be painted on.
  if (m_surface.width() != rc.Width() || m_surface.height() != rc.Height()) {
    m_surface = QImage(std::max(1, rc.Width()), std::max(1, rc.Height()), QImage::Format_RGB32);
    m_surface.fill(Qt::white);
  }
  return &m_surface;
}

CDC* CWnd::GetDC() {
  // The control is a part of its widget: it lives exactly as long.
  QPointer<QWidget> widget = m_pWidget;
  Control* control = m_control;
  // A control's surface lives as long as its widget, which may lend it.
  QImage* surface = ClientSurface();
  // Only a surface lent by the control depends on the widget's life; the window's own m_surface is
  // passed without an owner.
  QObject* owner = surface != &m_surface ? widget.data() : nullptr;
  return CDC::FromWindowSurface({surface,
                                 [widget, control] {
                                   // The widget must be checked first: control is a bare pointer
                                   // that dies with it.
                                   if (!widget) return;
                                   if (control)
                                     control->InvalidateClient();
                                   else
                                     widget->update();
                                 },
                                 owner});
}

// Ends the ownership that GetDC gave the caller: pDC is deleted here and must not be used
// afterwards.
int CWnd::ReleaseDC(CDC* pDC) {
  if (!pDC) return 0;
  pDC->ReleaseWindowSurface();
  delete pDC;
  return 1;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void*) {
  // The service is made with the first timer. Its ticks arrive as WM_TIMER with the id in wParam,
  // and the callback argument is ignored.
  if (!m_timers) m_timers = std::make_unique<TimerService>([this](UINT_PTR id) { SendMessage(WM_TIMER, id, 0); });
  m_timers->Set(nIDEvent, nElapse);
  return nIDEvent;
}

// Drops the counts with the timers: until the next SetTimer, TimerPeriod gives -1 and
// TimerArmCount gives 0.
void CWnd::KillAllTimers() { m_timers.reset(); }

// A period set as 0 reads back as 1, because TimerService raises it.
long long CWnd::TimerPeriod(UINT_PTR nIDEvent) const { return m_timers ? m_timers->Period(nIDEvent) : -1; }

int CWnd::TimerArmCount(UINT_PTR nIDEvent) const { return m_timers ? m_timers->ArmCount(nIDEvent) : 0; }

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  // Writing to controls can raise change notifications, which OnCommand swallows while this is
  // set. The earlier value is put back, not false, so that a nested call does not unlock the outer
  // one.
  const bool wasLocked = std::exchange(m_bLockNotify, true);
  BOOL ok = FALSE;
  try {
    DoDataExchange(&dx);
    ok = TRUE;
  } catch (const CUserException&) {
  }
  m_bLockNotify = wasLocked;
  return ok;
}

// With bRevert the menu is rebuilt, which discards appended items and leaves pointers from earlier
// calls dangling; the result is then null.
CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
  if (bRevert || !m_sysMenu) {
    m_sysMenu = std::make_unique<CMenu>();
    m_sysMenu->AppendMenu(MF_STRING, SC_RESTORE, "元のサイズに戻す(&R)");
    m_sysMenu->AppendMenu(MF_STRING, SC_MOVE, "移動(&M)");
    m_sysMenu->AppendMenu(MF_STRING, SC_MINIMIZE, "最小化(&N)");
    m_sysMenu->AppendMenu(MF_SEPARATOR);
    m_sysMenu->AppendMenu(MF_STRING, SC_CLOSE, "閉じる(&C)\tAlt+F4");
    if (bRevert) return nullptr;
  }
  return m_sysMenu.get();
}

void CWnd::ShowSystemMenu(const QPoint& globalPos) {
  CMenu* menu = GetSystemMenu(FALSE);
  if (!menu || !m_pWidget) return;
  QMenu popup(m_pWidget);
  for (const CMenu::Item& item : menu->Items()) {
    if (item.flags & MF_SEPARATOR) {
      popup.addSeparator();
      continue;
    }
    QString text = QString::fromUtf8(item.text.c_str());
    // The tab splits label from shortcut: "閉じる(&C)\tAlt+F4" shows the first part and sets Alt+F4
    // as the key.
    QAction* action = popup.addAction(text.section(QLatin1Char('\t'), 0, 0));
    if (text.contains(QLatin1Char('\t'))) action->setShortcut(QKeySequence(text.section(QLatin1Char('\t'), 1)));
    action->setData(item.id);
    const bool minimised = m_pWidget->isMinimized();
    // Restoring is offered only while minimised, minimising and moving only while not.
    if ((item.flags & MF_GRAYED) || (item.id == SC_RESTORE && !minimised) ||
        ((item.id == SC_MINIMIZE || item.id == SC_MOVE) && minimised))
      action->setEnabled(false);
  }
  QPointer<QWidget> alive = m_pWidget;
  QAction* chosen = popup.exec(globalPos);
  // The choice is null when the menu is dismissed. Sending it as WM_SYSCOMMAND lets OnSysCommand
  // see items the program appended.
  if (chosen && alive) SendMessage(WM_SYSCOMMAND, chosen->data().toUInt(), 0);
}

void CWnd::WinHelp(DWORD dwData, UINT nCmd) {
  CWinApp* app = AfxGetApp();
  CWnd* top = GetTopLevelParent();
  top->SendMessage(WM_CANCELMODE);
  // The help id of 0 in the failure box makes F1 there do nothing. With the default argument the
  // prompt's own id would be used, and F1 would try to launch help again.
  if (!WinHelpA(top->GetSafeHwnd(), app ? app->m_pszHelpFilePath : "", nCmd, dwData))
    AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP, MB_OK | MB_ICONEXCLAMATION, 0);
}
