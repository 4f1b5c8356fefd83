/*
 * Examines the X display through Xlib alone and returns any fault as a phrase without a full stop,
 * which main sets into its own sentence. DisplayProblem first settles whether X11 is in question,
 * then connects and lets VisualProblem judge the default screen. The connection leaves by one of
 * two ways: handed to the desktop when usable, closed here when not.
 */
#include "app/DisplayCheck.h"

#include "platform/Desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <cstring>

namespace {

const char* VisualClassName(int c) {
  switch (c) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    case DirectColor: return "DirectColor";
    // Also reached with -1, which VisualProblem passes when the screen has no default visual.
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
  // Depth alone is not enough: a 24-bit DirectColor screen is refused just like an 8-bit
  // PseudoColor one.
  if (depth >= 16 && visual && visual->c_class == TrueColor) return {};
  return std::string("the X display \"") + display + "\" shows " + std::to_string(depth) + "-bit " +
         VisualClassName(visual ? visual->c_class : -1) +
         " colour, and Hevik needs true colour of at least 16 bits (for Xvfb: -screen 0 1024x768x24)";
}

}  // namespace

std::string DisplayProblem() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Only the first three characters are compared, so xcb followed by options is still checked. An
  // unset or empty variable is treated as X11.
  if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return {};
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "no X display to open its window on (DISPLAY is not set)";
  Display* dpy = XOpenDisplay(display);
  if (!dpy)
    return std::string("cannot open the X display \"") + display +
           "\" (is the X server running, and may this user connect to it?)";
  std::string problem = VisualProblem(dpy, display);
  if (problem.empty()) {
    desktop::UseConnection(dpy);
    return {};
  }
  XCloseDisplay(dpy);
  return problem;
}
