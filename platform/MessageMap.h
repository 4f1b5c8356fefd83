// Static message tables, the framework's way of binding messages to handlers.
//
// Provides:
// [X] AFX_MSGMAP and its entries; DECLARE_MESSAGE_MAP / BEGIN_MESSAGE_MAP /
//     END_MESSAGE_MAP; lookup through the class's table, then its base's
// [X] the entries the program uses: ON_COMMAND, ON_CONTROL, ON_BN_CLICKED,
//     ON_EN_CHANGE, ON_EN_UPDATE, ON_MESSAGE, ON_WM_SYSCOMMAND,
//     ON_WM_QUERYDRAGICON, ON_WM_TIMER, ON_WM_SIZE, ON_WM_SHOWWINDOW,
//     ON_WM_DESTROY, ON_WM_CTLCOLOR, ON_WM_LBUTTONDOWN: each a small thunk that
//     unpacks the message's parameters and calls the handler
// [ ] the other ON_ macros (ranges, update-UI handlers, reflection): unused
#pragma once

#include "platform/WinTypes.h"

class CCmdTarget;
class CWnd;
class CDC;

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;  // notification code for WM_COMMAND entries
  UINT nID;    // control or command id for WM_COMMAND entries; 0 matches any for others
  LRESULT (*pfn)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                      \
 protected:                                        \
  static const AFX_MSGMAP* GetThisMessageMap();    \
  const AFX_MSGMAP* GetMessageMap() const override; \
                                                   \
 private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                                 \
  {0, 0, 0, nullptr}                                                                      \
  }                                                                                       \
  ;                                                                                       \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, messageEntries}; \
  return &messageMap;                                                                     \
  }

#define AFX_THIS(t) static_cast<ThisClass*>(t)

#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, 0, (id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { AFX_THIS(t)->memberFxn(); return 1; }},
#define ON_CONTROL(code, id, memberFxn) \
  {WM_COMMAND, (code), (id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { AFX_THIS(t)->memberFxn(); return 1; }},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)

// A message of the program's own, handled by LRESULT memberFxn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
  {(message), 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { return AFX_THIS(t)->memberFxn(w, l); }},

#define ON_WM_SYSCOMMAND()                                                     \
  {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { \
     AFX_THIS(t)->OnSysCommand(static_cast<UINT>(w), l);                       \
     return 0;                                                                 \
   }},
#define ON_WM_QUERYDRAGICON()                                                       \
  {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {        \
     return reinterpret_cast<LRESULT>(AFX_THIS(t)->OnQueryDragIcon());              \
   }},
#define ON_WM_TIMER()                                                      \
  {WM_TIMER, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT {     \
     AFX_THIS(t)->OnTimer(static_cast<UINT_PTR>(w));                       \
     return 0;                                                             \
   }},
#define ON_WM_SIZE()                                                                        \
  {WM_SIZE, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {                     \
     AFX_THIS(t)->OnSize(static_cast<UINT>(w), LOWORD(static_cast<std::uintptr_t>(l)),      \
                         HIWORD(static_cast<std::uintptr_t>(l)));                           \
     return 0;                                                                              \
   }},
#define ON_WM_SHOWWINDOW()                                                   \
  {WM_SHOWWINDOW, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { \
     AFX_THIS(t)->OnShowWindow(static_cast<BOOL>(w), static_cast<UINT>(l));  \
     return 0;                                                               \
   }},
#define ON_WM_DESTROY()                                                 \
  {WM_DESTROY, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {  \
     AFX_THIS(t)->OnDestroy();                                          \
     return 0;                                                          \
   }},
// WM_CTLCOLOR carries the control's context in wParam and the control's CWnd
// in lParam; the kind of control travels with the context's owner.
#define ON_WM_CTLCOLOR()                                                                         \
  {WM_CTLCOLOR, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {                      \
     auto* ctl = reinterpret_cast<CWnd*>(l);                                                     \
     return reinterpret_cast<LRESULT>(                                                           \
         AFX_THIS(t)->OnCtlColor(reinterpret_cast<CDC*>(w), ctl, CWnd::CtlColorKind(ctl)));      \
   }},
#define ON_WM_LBUTTONDOWN()                                                                     \
  {WM_LBUTTONDOWN, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {                  \
     const auto p = static_cast<std::uintptr_t>(l);                                             \
     AFX_THIS(t)->OnLButtonDown(static_cast<UINT>(w),                                           \
                                CPoint{static_cast<std::int16_t>(LOWORD(p)), static_cast<std::int16_t>(HIWORD(p))}); \
     return 0;                                                                                  \
   }},
