// Windows, messages and controls as the program sees them.
//
// Provides:
// [X] CCmdTarget: a message table and command routing
// [X] CWnd over a QWidget: messages through the class's message table, else
//     default processing; SendMessage at once, PostMessage through the event
//     loop, PostMessageAfter once a delay has passed
// [X] Control: what a window asks of the control widget behind it (its own
//     messages, text, client pixels, frame, invalidation, colour kind)
// [X] controls by id, client rectangles, window contexts (GetDC/ReleaseDC)
// [X] timers by id with any unsigned 32-bit period
// [X] window text, icons, focus, ShowWindow (SW_RESTORE only)
// [X] the system menu (the platform's own popup), WinHelp
// [X] data exchange through UpdateData
// [X] CMenu for the system menu's items (AppendMenu only)
#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/MessageMap.h"
#include "platform/String.h"
#include "platform/WinTypes.h"

class CDataExchange;
class CWnd;
class TimerService;

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  // Finds a WM_COMMAND entry for (code, id) in the tables and calls it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
};

class CMenu {
 public:
  struct Item {
    UINT flags;
    UINT id;
    std::string text;  // UTF-8, with & marking the access key
  };
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const char* lpszNewItem = nullptr);
  const std::vector<Item>& Items() const { return m_items; }

 private:
  std::vector<Item> m_items;
};

// What a window asks of the control widget behind it. Each control kind
// answers for itself (Controls.cpp); a window without a control (a dialog)
// is a plain top-level widget.
class Control {
 public:
  virtual ~Control() = default;
  // Default processing of the control's own messages (a button's check
  // state, an edit's lines and selection); false when the message is not one.
  virtual bool DefaultMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
  // The control's text; controls without one ignore it and answer empty.
  virtual void SetText(const QString&) {}
  virtual QString Text() { return {}; }
  // Client pixels that window contexts draw on, or null when the window
  // keeps its own.
  virtual QImage* Surface() { return nullptr; }
  // Pixels of frame on each side; the client area lies inside.
  virtual int FrameWidth() const { return 0; }
  // Marks for repainting what drawing on the client pixels changed.
  virtual void InvalidateClient() = 0;
  // The kind of the colour query (CTLCOLOR_BTN, CTLCOLOR_STATIC, 1 for edits).
  virtual UINT ColorKind() const = 0;
};

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;

  // ---- messages
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Queues a message for the window and returns at once; the event loop
  // delivers it after the events already waiting, and before any repaint
  // they asked for. FALSE when the window has no widget. A message still
  // queued when the window goes is dropped.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // PostMessage once the delay has passed; dropped, like it, with the window.
  BOOL PostMessageAfter(std::chrono::milliseconds delay, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default();
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  // ---- identity and children
  HWND GetSafeHwnd() const;
  QWidget* Widget() const { return m_pWidget; }
  int GetDlgCtrlID() const { return m_nID; }
  CWnd* GetDlgItem(int nID) const;
  CWnd* GetParent() const { return m_pParent; }
  CWnd* GetTopLevelParent();
  // The window that owns a top-level window (a dialog's owner), or nullptr.
  virtual CWnd* GetOwner() const { return nullptr; }
  static CWnd* FromWidget(const QWidget* widget);
  static UINT CtlColorKind(const CWnd* pWnd);

  // ---- geometry, text, state
  void GetClientRect(CRect* rect) const;
  void SetWindowText(const char* text);
  CString GetWindowText() const;
  BOOL IsIconic() const;
  BOOL ShowWindow(int nCmdShow);
  CWnd* SetFocus();
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);

  // ---- drawing
  CDC* GetDC();
  int ReleaseDC(CDC* pDC);

  // ---- timers
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer);
  void KillAllTimers();
  // The period a timer runs with now, or -1 when the id is not set (for tests).
  long long TimerPeriod(UINT_PTR nIDEvent) const;
  // How many times a timer id has been (re)armed (for tests).
  int TimerArmCount(UINT_PTR nIDEvent) const;

  // ---- data exchange
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* pDX);

  // ---- system menu, help
  CMenu* GetSystemMenu(BOOL bRevert);
  virtual void WinHelp(DWORD dwData, UINT nCmd = HELP_CONTEXT);
  void ShowSystemMenu(const QPoint& globalPos);

  // ---- the platform's side: making a CWnd for a widget
  // control: the widget's control side, when it is a control (it lives as
  // long as the widget).
  void AttachWidget(QWidget* widget, CWnd* parent, int id, DWORD style, Control* control = nullptr);
  void AddChild(std::unique_ptr<CWnd> child);
  DWORD Style() const { return m_style; }
  // Client pixels of a control that window contexts draw on.
  QImage* ClientSurface();

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

  // Default handlers: each only does the default processing of its message.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnTimer(UINT_PTR nIDEvent);
  void OnSize(UINT nType, int cx, int cy);
  void OnShowWindow(BOOL bShow, UINT nStatus);
  void OnDestroy();
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  void OnLButtonDown(UINT nFlags, CPoint point);

  QPointer<QWidget> m_pWidget;
  CWnd* m_pParent = nullptr;
  int m_nID = 0;
  Control* m_control = nullptr;
  DWORD m_style = 0;
  bool m_bLockNotify = false;

 private:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> m_messageStack;
  std::vector<std::unique_ptr<CWnd>> m_children;
  std::unique_ptr<TimerService> m_timers;
  std::unique_ptr<CMenu> m_sysMenu;
  QImage m_surface;
};

// The default brush of dialog backgrounds, answered by CDialog::OnCtlColor.
HBRUSH DialogBackgroundBrush();
