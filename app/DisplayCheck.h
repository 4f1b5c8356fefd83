// Whether the window has a display to open on, asked before the framework
// starts: Qt ends a process whose display cannot be opened with an abort.
#pragma once

#include <string>

// What is wrong with the display, or empty when the window can open. A
// platform other than X11 chosen with QT_QPA_PLATFORM is the caller's
// business and is not checked. A display found usable stays connected and
// is handed to the desktop (desktop::UseConnection), which would otherwise
// open a connection of its own a moment later.
std::string DisplayProblem();
