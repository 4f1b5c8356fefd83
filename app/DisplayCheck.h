// Where the window opens, decided before the framework starts: Qt ends a
// process whose display cannot be opened with an abort.
#pragma once

#include <string>

struct DisplayChoice {
  std::string problem;             // what is wrong with the display, or empty when the window can open
  const char* platform = nullptr;  // the Qt platform chosen here, or null: the user's QT_QPA_PLATFORM
};

// An X display ($DISPLAY, XWayland's too) is used whenever there is one,
// even in a Wayland session, unless the user named a platform with
// QT_QPA_PLATFORM: the window's direct presentation, its centring and the
// single instance's raise all speak X. With no X display but a Wayland one
// ($WAYLAND_DISPLAY) the window opens on Wayland and draws through Qt's
// paint path. An X display found usable stays connected and is handed to
// the desktop (desktop::UseConnection), which would otherwise open a
// connection of its own a moment later. A platform other than X11 named by
// the user is not checked here: a platform Qt cannot start is reported by
// the framework (AfxSetPlatformFailure).
DisplayChoice ChooseDisplay();

// Ends the process with one line on stderr and kExitNoDisplay: Qt could not
// start the platform (a name Qt has no plugin for, or one whose display
// server does not answer). userChose: the platform came from QT_QPA_PLATFORM.
[[noreturn]] void RefusePlatform(const std::string& platform, const std::string& available, bool userChose);
