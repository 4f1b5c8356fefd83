/*
 * Settles which display the window uses before Qt is started, and ends the process if Qt fails
 * later all the same. ChooseDisplay reads the environment and, for X, makes a trial connection
 * whose default visual must pass. Its problem and platform can both be set, so problem has to be
 * looked at first.
 */
#include "app/DisplayCheck.h"

#include "platform/Desktop.h"
#include "res/ExitStatus.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char* VisualClassName(int c) {
  switch (c) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    case DirectColor: return "DirectColor";
    // Also reached with -1, which VisualProblem passes when the screen has no visual.
    default: return "unknown";
  }
}

// Qt's X11 platform draws on the screen's default visual and fails inside
// itself (a segmentation fault on an 8-bit PseudoColor screen) where that is
// not true colour of at least 16 bits.
std::string VisualProblem(Display* dpy, const char* display) {
  const int screen = DefaultScreen(dpy);
  const int depth = DefaultDepth(dpy, screen);
  const Visual* visual = DefaultVisual(dpy, screen);
  if (depth >= 16 && visual && visual->c_class == TrueColor) return {};
  return std::string("the X display \"") + display + "\" shows " + std::to_string(depth) + "-bit " +
         VisualClassName(visual ? visual->c_class : -1) +
         " colour, and Hevik needs true colour of at least 16 bits (for Xvfb: -screen 0 1024x768x24)";
}

std::string XDisplayProblem(const char* display) {
  Display* dpy = XOpenDisplay(display);
  if (!dpy)
    return std::string("cannot open the X display \"") + display +
           "\" (is the X server running, and may this user connect to it?)";
  std::string problem = VisualProblem(dpy, display);
  if (problem.empty()) {
    // The desktop goes on using this connection, so this path returns before XCloseDisplay.
    desktop::UseConnection(dpy);
    return {};
  }
  XCloseDisplay(dpy);
  return problem;
}

bool IsSet(const char* value) { return value && *value; }

}  // namespace

DisplayChoice ChooseDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool userChose = IsSet(platform);
  // Compares a prefix, so a value such as xcb:option is still checked as X.
  if (userChose && std::strncmp(platform, "xcb", 3) != 0) return {};
  const char* display = std::getenv("DISPLAY");
  // A DISPLAY that fails is reported at once; Wayland is tried only when DISPLAY is unset or
  // empty.
  if (IsSet(display)) return {XDisplayProblem(display), userChose ? nullptr : "xcb"};
  if (userChose) return {"no X display to open its window on (DISPLAY is not set)"};
  if (IsSet(std::getenv("WAYLAND_DISPLAY"))) return {{}, "wayland"};
  return {"no display to open its window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"};
}

void RefusePlatform(const std::string& platform, const std::string& available, bool userChose) {
  std::string list = available;
  while (!list.empty() && (list.back() == '.' || list.back() == '\n')) list.pop_back();
  // The added separators make only whole names match: in ", wayland, xcb," the name xcb is found
  // as " xcb,", while way is not found.
  const bool known = (", " + list + ",").find(" " + platform + ",") != std::string::npos;
  const char* remedy = userChose ? "; unset QT_QPA_PLATFORM and Hevik opens on the X or Wayland display it finds" : "";
  if (known || list.empty())
    std::fprintf(stderr, "Hevik: Qt cannot start its platform \"%s\" (does its display server run?)%s.\n",
                 platform.c_str(), remedy);
  else
    std::fprintf(stderr, "Hevik: Qt has no platform \"%s\" (it has %s)%s.\n", platform.c_str(), list.c_str(), remedy);
  std::fflush(stderr);
  // _exit skips the exit handlers and the stdio flush, hence the fflush before it.
  _exit(kExitNoDisplay);
}
