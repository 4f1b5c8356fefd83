// Every replaceable service of the program, in one place: what each seam
// stands in for, where it is declared, and the default it goes back to.
// The setters stay beside the services they replace; this header lists them
// and includes the platform headers that declare them. fixture/Fixture.h gives
// each in-process seam a scoped guard that puts the default back.
//
// In-process seams: setter (declared in), what it replaces; the default, and the value that restores it.
//   platform::SetClock (Clock.h)            the calendar clock, Time(); the C library's time(), {}
//   help::SetLauncher (Help.h)              the opener of help URLs; xdg-open (Opener.h), {}
//   help::SetFailureReporter (Help.h)       what a late-failing opener reports; the help-failure box that the
//                                           CWinApp constructor sets (it has no getter, so no guard either)
//   AfxSetMessageBoxHook (WinApp.h)         the modal message box; a real QMessageBox, {}
//   desktop::SetLockDirectory (Desktop.h)   the lock files' folder; platform::LockDirectories (InstanceLock.h), nullptr
//   gdi::FailCreationsAfter (Gdi.h)         pen, brush, font and bitmap creation; never fails, -1
//   controls::SetCaretRestAfter (Controls.h) an edit's idle time before its caret rests; 10000 ms, 10000
//   res::OverrideString (Resources.h)       one text of the string table (res/Dialogs.cpp); the table's, nullptr
//   CWinApp::SetModulePath (WinApp.h)       the executable's path, which names the program and its help file;
//                                           the real path, which AfxWinMain sets
//   pace::SetFrameInterval (FramePace.h)   the display frame that paces the chart's composition and the
//                                           surfaces' pictures; 0 (no pacing), which AfxWinMain replaces with
//                                           the screen's frame
//   sensor::SetChipSource (sensor/ChipSource.h) the chip the dialog reads; a bus where nothing answers (0xFF),
//                                           nullptr; main sets the source that OpenChip chose
//
// Seams of the environment, read once at start by app/ChipSetup.cpp with
// secure_getenv (a start with raised privileges ignores them):
//   HEVIK_SYSFS_ROOT     the root of sysfs (driver discovery, lockdown state); /sys
//   HEVIK_IOPORTS        the listing of port claims; /proc/ioports
//   HEVIK_PORTS_HELPER   the port helper to start; hevik-ports beside the executable, else the installed one
//
// Seams of the build (helper/CMakeLists.txt): hevik-ports-fake, the port
// helper with a fake chip in place of ioperm and port instructions (it alone
// reads HEVIK_PORTS_FAKE_SYSFS, the sysfs root of its driver check, and it
// names its lock after the process that started it), and
// hevik-ports-tryopen, the fake that also makes a forbidden system call.
//
// sensor/ and app/ sit above this layer: their seams are listed, not included.
#pragma once

#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/FramePace.h"
#include "platform/Gdi.h"
#include "platform/Help.h"
#include "platform/Resources.h"
#include "platform/WinApp.h"
