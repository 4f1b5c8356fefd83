// Index of this file (search for "[SECTION]"; lines as of writing):
//   State: window properties, the walk's snapshot ............. line 32
//   X11: connection, atoms, the walk, properties, activation .. line 52
//   This process's own windows (the desktop without X) ........ line 192
//   desktop:: services for the framework ...................... line 223
//   Window functions: walk, properties, show, raise ........... line 305
//   The named mutex: a lock file per user and display ......... line 429

#include "platform/Desktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/InstanceLock.h"

// [SECTION] State: window properties, the walk's snapshot

namespace {

DWORD g_lastError = 0;
std::string g_lockDir;
bool g_lockDirSet = false;

// Properties of this process's own top-level windows, kept so that they can be
// put back when Qt makes a new native window, and so that the desktop works
// without X.
std::map<QWidget*, std::map<std::string, std::intptr_t>>& OwnProperties() {
  static std::map<QWidget*, std::map<std::string, std::intptr_t>> props;
  return props;
}

std::vector<HWND> g_walk;  // the top-down snapshot taken by GetWindow(GW_CHILD)

constexpr HWND kLocalDesktop = 1;

// [SECTION] X11: connection, atoms, the walk, properties, activation

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

Display* g_handedOver = nullptr;  // a connection opened before the application

// The desktop's own connection: opened when first needed, closed while the
// desktop rests, opened again to the same display when needed once more.
struct Connection {
  Display* dpy = nullptr;
  bool tried = false;
  std::string name;  // the display it was opened to, to open it again
};
Connection g_x;

Display* X() {
  if (g_x.dpy) return g_x.dpy;
  if (g_x.tried && g_x.name.empty()) return nullptr;  // not X11, or the first open failed
  const bool first = !g_x.tried;
  g_x.tried = true;
  if (first && QGuiApplication::platformName() != QLatin1String("xcb")) {
    if (g_handedOver) XCloseDisplay(std::exchange(g_handedOver, nullptr));
    return nullptr;
  }
  if (first)
    g_x.dpy = g_handedOver ? std::exchange(g_handedOver, nullptr) : XOpenDisplay(nullptr);
  else
    g_x.dpy = XOpenDisplay(g_x.name.c_str());
  if (g_x.dpy) g_x.name = DisplayString(g_x.dpy);
  return g_x.dpy;
}

// Runs an Xlib call with errors (a window that has gone away) ignored.
template <typename F>
auto Quietly(F&& f) {
  Display* dpy = X();
  XSync(dpy, False);
  auto old = XSetErrorHandler(IgnoreXErrors);
  auto result = f(dpy);
  XSync(dpy, False);
  XSetErrorHandler(old);
  return result;
}

Atom AtomOf(const char* name, bool create) { return XInternAtom(X(), name, create ? False : True); }

std::vector<unsigned long> ReadLongs(Window w, Atom property, Atom type) {
  return Quietly([&](Display* dpy) {
    std::vector<unsigned long> out;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data) {
      if (format == 32 && (type == AnyPropertyType || actualType == type)) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        out.assign(longs, longs + count);
      }
      XFree(data);
    }
    return out;
  });
}

// A window manager runs when the root names a check window that names
// itself: the root's property alone outlives a window manager that has gone.
bool WindowManagerRuns() {
  const Atom check = AtomOf("_NET_SUPPORTING_WM_CHECK", false);
  if (check == None) return false;
  const std::vector<unsigned long> child = ReadLongs(DefaultRootWindow(X()), check, XA_WINDOW);
  if (child.empty()) return false;
  const std::vector<unsigned long> self = ReadLongs(child.front(), check, XA_WINDOW);
  return !self.empty() && self.front() == child.front();
}

bool HasWmState(Window w) {
  const Atom wmState = AtomOf("WM_STATE", false);
  return wmState != None && !ReadLongs(w, wmState, wmState).empty();
}

// The client window inside a window manager's frame (or the window itself).
Window ClientOf(Window w, int depth = 0) {
  if (HasWmState(w) || depth > 2) return w;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  const bool ok = Quietly([&](Display* dpy) { return XQueryTree(dpy, w, &root, &parent, &children, &n) != 0; });
  Window found = 0;
  for (unsigned int i = 0; ok && i < n && !found; ++i) {
    const Window c = ClientOf(children[i], depth + 1);
    if (HasWmState(c)) found = c;
  }
  if (children) XFree(children);
  return found ? found : w;
}

std::vector<HWND> XTopDown() {
  std::vector<HWND> out;
  const Window root = DefaultRootWindow(X());
  const Atom stacking = AtomOf("_NET_CLIENT_LIST_STACKING", false);
  std::vector<unsigned long> list;
  if (stacking != None && WindowManagerRuns()) list = ReadLongs(root, stacking, XA_WINDOW);
  if (!list.empty()) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) out.push_back(*it);
    return out;
  }
  Window rootRet = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (Quietly([&](Display* dpy) { return XQueryTree(dpy, root, &rootRet, &parent, &children, &n) != 0; })) {
    for (unsigned int i = n; i > 0; --i) out.push_back(ClientOf(children[i - 1]));
  }
  if (children) XFree(children);
  return out;
}

void XSetCardinal(HWND h, const char* name, std::intptr_t value) {
  const long v = static_cast<long>(value);
  Quietly([&](Display* dpy) {
    return XChangeProperty(dpy, h, AtomOf(name, true), XA_CARDINAL, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(&v), 1);
  });
  XFlush(X());
}

void SendActivate(HWND h) {
  Display* dpy = X();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = h;
  e.xclient.message_type = AtomOf("_NET_ACTIVE_WINDOW", true);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // a request from a pager or similar tool: the manager honours it
  e.xclient.data.l[1] = CurrentTime;
  Quietly([&](Display* d) {
    return XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  });
  XFlush(dpy);
}

// [SECTION] This process's own windows (the desktop without X)

QWidget* OwnWidget(HWND h) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (X() ? (w->internalWinId() == h) : (reinterpret_cast<std::uintptr_t>(w) == h)) return w;
  }
  return nullptr;
}

std::vector<HWND> LocalTopDown() {
  std::vector<HWND> out;
  QWidget* active = QApplication::activeModalWidget();
  if (active) out.push_back(desktop::HandleOf(active));
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != active && (w->isVisible() || OwnProperties().count(w))) out.push_back(desktop::HandleOf(w));
  return out;
}

// The X window of a top-level widget, made now if need be. QWidget::winId()
// would also mark the widget native, and Qt answers a native widget by making
// every sibling and child of its parent widget native too: asked of a dialog
// the monitor owns (the About box), it gave each of the monitor's controls an
// X window of its own, stacked over the areas whose pixels are put directly
// and showing stale pixels there. createWinId() makes the window alone.
Window NativeWindowOf(QWidget* topLevel) {
  if (!topLevel->internalWinId()) topLevel->createWinId();
  return static_cast<Window>(topLevel->internalWinId());
}

}  // namespace

// [SECTION] desktop:: services for the framework

namespace desktop {

HWND HandleOf(QWidget* topLevel) {
  if (!topLevel) return 0;
  if (X()) return static_cast<HWND>(NativeWindowOf(topLevel));
  return static_cast<HWND>(reinterpret_cast<std::uintptr_t>(topLevel));
}

void RestoreProperties(QWidget* topLevel) {
  auto it = OwnProperties().find(topLevel);
  if (it == OwnProperties().end() || !X()) return;
  const HWND h = topLevel->internalWinId();
  if (!h) return;
  for (const auto& [name, value] : it->second) XSetCardinal(h, name.c_str(), value);
}

void Forget(QWidget* topLevel) { OwnProperties().erase(topLevel); }

void SetFrameButtons(QWidget* topLevel, bool minimise, bool close) {
  if (!X()) return;
  const HWND h = topLevel->internalWinId();
  if (!h) return;
  // The Motif hints (flags, functions, decorations, input mode, status): a
  // fixed-size window can be moved, and minimised and closed where it says
  // so; it is never resized or maximised.
  constexpr long kFunctions = 1, kDecorations = 2;
  constexpr long kFuncMove = 4, kFuncMinimise = 8, kFuncClose = 32;
  constexpr long kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimise = 32;
  const long hints[5] = {kFunctions | kDecorations,
                         kFuncMove | (minimise ? kFuncMinimise : 0) | (close ? kFuncClose : 0),
                         kDecorBorder | kDecorTitle | (close ? kDecorMenu : 0) | (minimise ? kDecorMinimise : 0), 0,
                         0};
  Quietly([&](Display* dpy) {
    const Atom motif = AtomOf("_MOTIF_WM_HINTS", true);
    return XChangeProperty(dpy, h, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints),
                           5);
  });
}

void Rest() {
  if (!g_x.dpy) return;
  XCloseDisplay(std::exchange(g_x.dpy, nullptr));
}

void UseConnection(void* xlibDisplay) {
  if (g_handedOver) XCloseDisplay(g_handedOver);
  g_handedOver = static_cast<Display*>(xlibDisplay);
}

QMargins FrameExtents(QWidget* topLevel) {
  if (!topLevel || !X() || !WindowManagerRuns()) return {};
  const Window w = NativeWindowOf(topLevel);
  const Atom extents = AtomOf("_NET_FRAME_EXTENTS", true);
  std::vector<unsigned long> v = ReadLongs(w, extents, XA_CARDINAL);
  if (v.size() != 4) {
    // Not framed yet: ask the window manager what the frame will be, and give
    // it a moment to answer.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = AtomOf("_NET_REQUEST_FRAME_EXTENTS", true);
    e.xclient.format = 32;
    XSendEvent(X(), DefaultRootWindow(X()), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
    XFlush(X());
    for (int tries = 0; tries < 200 && v.size() != 4; ++tries) {
      usleep(1000);
      v = ReadLongs(w, extents, XA_CARDINAL);
    }
  }
  if (v.size() != 4) return {};
  return {static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3])};
}

void SetLockDirectory(const char* dir) {
  g_lockDirSet = dir != nullptr;
  g_lockDir = dir ? dir : "";
}

}  // namespace desktop

// [SECTION] Window functions: walk, properties, show, raise

HWND GetDesktopWindow() { return X() ? static_cast<HWND>(DefaultRootWindow(X())) : kLocalDesktop; }

HWND GetWindow(HWND hWnd, UINT uCmd) {
  if (uCmd == GW_CHILD) {
    if (hWnd != GetDesktopWindow()) return 0;
    g_walk = X() ? XTopDown() : LocalTopDown();
    return g_walk.empty() ? 0 : g_walk.front();
  }
  if (uCmd == GW_HWNDNEXT) {
    for (size_t i = 0; i + 1 < g_walk.size(); ++i)
      if (g_walk[i] == hWnd) return g_walk[i + 1];
  }
  return 0;
}

BOOL SetPropA(HWND hWnd, const char* name, std::intptr_t value) {
  if (!hWnd || !name) return FALSE;
  if (QWidget* own = OwnWidget(hWnd)) OwnProperties()[own][name] = value;
  if (X()) XSetCardinal(hWnd, name, value);
  return TRUE;
}

std::intptr_t GetPropA(HWND hWnd, const char* name) {
  if (!hWnd || !name) return 0;
  if (QWidget* own = OwnWidget(hWnd)) {
    auto it = OwnProperties().find(own);
    if (it != OwnProperties().end()) {
      auto p = it->second.find(name);
      if (p != it->second.end()) return p->second;
    }
    if (!X()) return 0;
  }
  if (!X()) return 0;
  const Atom atom = AtomOf(name, false);
  if (atom == None) return 0;
  const std::vector<unsigned long> v = ReadLongs(hWnd, atom, XA_CARDINAL);
  return v.empty() ? 0 : static_cast<std::intptr_t>(v.front());
}

std::intptr_t RemovePropA(HWND hWnd, const char* name) {
  if (!hWnd || !name) return 0;
  const std::intptr_t old = GetPropA(hWnd, name);
  if (QWidget* own = OwnWidget(hWnd)) {
    auto it = OwnProperties().find(own);
    if (it != OwnProperties().end()) it->second.erase(name);
  }
  if (X()) {
    const Atom atom = AtomOf(name, false);
    if (atom != None) Quietly([&](Display* dpy) { return XDeleteProperty(dpy, hWnd, atom); });
    XFlush(X());
  }
  return old;
}

BOOL IsIconic(HWND hWnd) {
  if (QWidget* own = OwnWidget(hWnd)) return own->isMinimized();
  if (!X()) return FALSE;
  const Atom wmState = AtomOf("WM_STATE", false);
  if (wmState != None) {
    const std::vector<unsigned long> s = ReadLongs(hWnd, wmState, wmState);
    if (!s.empty()) return s.front() == IconicState;
  }
  const Atom netState = AtomOf("_NET_WM_STATE", false), hidden = AtomOf("_NET_WM_STATE_HIDDEN", false);
  if (netState == None || hidden == None) return FALSE;
  for (unsigned long a : ReadLongs(hWnd, netState, XA_ATOM))
    if (a == hidden) return TRUE;
  return FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  if (nCmdShow != SW_RESTORE || !hWnd) return FALSE;
  if (QWidget* own = OwnWidget(hWnd)) {
    own->showNormal();
    return TRUE;
  }
  if (!X()) return FALSE;
  if (WindowManagerRuns()) {
    Quietly([&](Display* dpy) { return XMapWindow(dpy, hWnd); });
    SendActivate(hWnd);
  } else {
    Quietly([&](Display* dpy) { return XMapRaised(dpy, hWnd); });
  }
  XFlush(X());
  return TRUE;
}

BOOL SetForegroundWindow(HWND hWnd) {
  if (!hWnd) return FALSE;
  if (QWidget* own = OwnWidget(hWnd)) {
    own->raise();
    own->activateWindow();
    return TRUE;
  }
  if (!X()) return FALSE;
  if (WindowManagerRuns()) {
    SendActivate(hWnd);
  } else {
    Quietly([&](Display* dpy) {
      XMapRaised(dpy, hWnd);
      return XSetInputFocus(dpy, hWnd, RevertToParent, CurrentTime);
    });
  }
  XFlush(X());
  return TRUE;
}

HWND GetLastActivePopup(HWND hWnd) {
  if (QWidget* own = OwnWidget(hWnd)) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != own) return desktop::HandleOf(modal);
    return hWnd;
  }
  if (!X()) return hWnd;
  // The newest window transient for it: the top-most in stacking order.
  for (HWND w : XTopDown()) {
    Window owner = 0;
    const bool transient = Quietly([&](Display* dpy) { return XGetTransientForHint(dpy, w, &owner) != 0; });
    if (transient && owner == hWnd) return w;
  }
  return hWnd;
}

// [SECTION] The named mutex: a lock file per user and display

namespace {

// The home directory: $HOME when it is a full path, else the account's.
std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  passwd entry{};
  passwd* found = nullptr;
  char text[1024];
  return getpwuid_r(getuid(), &entry, text, sizeof text, &found) == 0 && found && found->pw_dir ? found->pw_dir : "";
}

std::string HostName() {
  char host[256] = {};
  return gethostname(host, sizeof host - 1) == 0 ? host : "";
}

bool OnWayland(const QString& platform) { return platform.startsWith(QLatin1String("wayland")); }

// The display that names the session: X's where this start is on X; on
// Wayland the X display beside it (XWayland) where there is one, so that a
// start on either platform meets the other's lock, else the Wayland one.
// Elsewhere (offscreen) none.
std::string SessionDisplay() {
  if (X()) return DisplayString(X());
  if (!OnWayland(QGuiApplication::platformName())) return {};
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(variable); value && *value) return value;
  return {};
}

// The platform the instance holding a lock said it runs on (empty: it has
// not said), read by a start that found the lock held.
std::string g_holderPlatform;

void SayPlatform(int fd) {
  const QByteArray platform = QGuiApplication::platformName().toUtf8();
  if (ftruncate(fd, 0) != 0) return;
  if (pwrite(fd, platform.constData(), static_cast<size_t>(platform.size()), 0) < 0) return;
}

std::string HolderPlatform(int fd) {
  char buf[64];
  const ssize_t n = pread(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Opens and locks one lock file: its descriptor (held open until the process
// ends, and locked when ours), or -1 with error set.
int LockIn(const platform::LockPlace& place, const char* name, DWORD& error) {
  // One lock per session, named by its display: the X display where there is
  // one (also for a start on Wayland beside XWayland), else the Wayland one.
  const std::string host = place.sharedWithOtherHosts ? HostName() : std::string();
  const std::string path = place.dir + "/" + platform::LockFileName(name, SessionDisplay().c_str(), host.c_str());
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = static_cast<DWORD>(errno);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : static_cast<DWORD>(errno);
    if (error == ERROR_ALREADY_EXISTS) g_holderPlatform = HolderPlatform(fd);
  } else {
    SayPlatform(fd);  // for a later start, which may be on another platform
  }
  return fd;
}

}  // namespace

HANDLE CreateMutexA(void*, BOOL, const char* name) {
  g_lastError = 0;
  std::vector<platform::LockPlace> places;
  if (g_lockDirSet) {
    if (!g_lockDir.empty()) places.push_back({g_lockDir, false});
  } else {
    const std::string home = HomeDirectory();
    places = platform::LockDirectories(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), home.c_str());
    if (places.empty() && name)
      std::fprintf(stderr,
                   "%s: no private folder for the single-instance lock: $XDG_RUNTIME_DIR is not set or not this "
                   "user's alone, and neither %s nor %s is a directory of this user's closed to others. This start "
                   "does not check for a running instance.\n",
                   name, platform::FallbackLockDirectory(std::getenv("TMPDIR")).c_str(),
                   platform::HomeLockDirectory(home.c_str()).c_str());
  }
  if (!name || places.empty()) {
    g_lastError = 2;  // no place for the marker: carry on as the first instance
    return 0;
  }
  // Held in every place: another start that finds any one of them locked
  // is not the first.
  g_holderPlatform.clear();
  std::vector<int> held;  // the places this start has locked
  DWORD failure = 0;
  for (const platform::LockPlace& place : places) {
    DWORD error = 0;
    const int fd = LockIn(place, name, error);
    if (error == ERROR_ALREADY_EXISTS) {
      // Not the first: the places this start took are let go at once, so
      // that they never stand for an instance that is about to end.
      for (int ours : held) close(ours);
      g_lastError = ERROR_ALREADY_EXISTS;
      return fd;
    }
    if (error == 0) {
      held.push_back(fd);
    } else {
      if (fd >= 0) close(fd);
      failure = error;
    }
  }
  // Locked in at least one place: the first instance; else why not.
  g_lastError = held.empty() ? failure : 0;
  return held.empty() ? 0 : held.front();
}

namespace desktop {

bool RunningInstanceReachable() {
  if (g_holderPlatform.empty()) return true;
  const QString ours = QGuiApplication::platformName();
  return QString::fromStdString(g_holderPlatform) == ours && !OnWayland(ours);
}

}  // namespace desktop

DWORD GetLastError() { return g_lastError; }
