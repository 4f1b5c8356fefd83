#include "app/DisplayCheck.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <cstring>

std::string DisplayProblem() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return {};
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "no X display to open its window on (DISPLAY is not set)";
  Display* dpy = XOpenDisplay(display);
  if (!dpy)
    return std::string("cannot open the X display \"") + display +
           "\" (is the X server running, and may this user connect to it?)";
  XCloseDisplay(dpy);
  return {};
}
