// The desktop: top-level windows of all programs, their properties, and the
// single-instance marker. On X11 it speaks EWMH where a window manager runs
// and falls back to plain Xlib where none does; without X (the offscreen
// platform) the desktop is this process's own top-level windows.
//
// Provides, under the names the program uses:
// [X] GetDesktopWindow, GetWindow (GW_CHILD and GW_HWNDNEXT only: a top-down
//     walk of the top-level windows by stacking order)
// [X] SetPropA / GetPropA / RemovePropA (an X property of type CARDINAL named
//     by the property name)
// [X] IsIconic, ShowWindow (SW_RESTORE only), SetForegroundWindow,
//     GetLastActivePopup
// [X] CreateMutexA / GetLastError: a lock file per user and session (named by
//     its X display, else its Wayland display) in each trusted directory
//     (InstanceLock.h), held with flock until the process ends; the holder
//     writes its Qt platform into it, and desktop::RunningInstanceReachable
//     tells a later start whether the holder's window can be raised from it
// [X] desktop::FrameExtents: the window manager's frame, asked for before mapping
// [X] desktop::SetFrameButtons: the frame's buttons of a fixed-size window
// [X] desktop::UseConnection: a connection to the display, opened before the
//     framework started, taken over instead of opening another
// [X] desktop::Rest: the connection closed while nothing asks the desktop
//     anything; the next call opens it again to the same display
#pragma once

#include <QMargins>
#include <QWidget>
#include <cstdint>

#include "platform/WinTypes.h"

using HANDLE = std::intptr_t;  // -1 / 0 never name a held lock

HWND GetDesktopWindow();
HWND GetWindow(HWND hWnd, UINT uCmd);
BOOL SetPropA(HWND hWnd, const char* name, std::intptr_t value);
std::intptr_t GetPropA(HWND hWnd, const char* name);
std::intptr_t RemovePropA(HWND hWnd, const char* name);
BOOL IsIconic(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL SetForegroundWindow(HWND hWnd);
HWND GetLastActivePopup(HWND hWnd);

HANDLE CreateMutexA(void* security, BOOL initialOwner, const char* name);
DWORD GetLastError();

namespace desktop {
// The desktop handle of a top-level widget of this process.
HWND HandleOf(QWidget* topLevel);
// Called when a top-level widget's native window changes, so that its
// properties are put on the new window.
void RestoreProperties(QWidget* topLevel);
void Forget(QWidget* topLevel);
// Tells the window manager the frame buttons of a fixed-size top-level
// window (_MOTIF_WM_HINTS): moving, minimising where `minimise`, closing
// where `close`, and neither resizing nor maximising. Put on each new native
// window before it is mapped; Qt keeps hints it finds there.
void SetFrameButtons(QWidget* topLevel, bool minimise, bool close);
// The frame a window manager puts around a top-level window (left, top,
// right, bottom), asked of it before the window is mapped; none without a
// window manager or when it does not say within a moment.
QMargins FrameExtents(QWidget* topLevel);
// Takes over an Xlib connection to the display the window opens on, opened
// (and checked) before the application object: the desktop then speaks over
// it instead of opening one of its own. Closed unused where
// the platform is not X11.
void UseConnection(void* xlibDisplay);
// Closes the desktop's connection until it is next needed (its memory and
// the server's client slot); the windows and properties it made stay.
void Rest();
// After CreateMutexA found its lock held: whether the holder's window can be
// raised from this start, which it can when both run on one platform that
// lets a program reach another's windows (not Wayland). A holder that has
// not said its platform counts as reachable.
bool RunningInstanceReachable();
// Directory of the single-instance lock files (tests point it elsewhere).
void SetLockDirectory(const char* dir);
}  // namespace desktop
