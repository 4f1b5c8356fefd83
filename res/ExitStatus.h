// The program's exit statuses, as its manual page lists them. Header-only and
// free of dependencies, so that both the start-up (app/) and the sensor code
// that explains a refusal (sensor/ports/PortAccess.h) name them from here.
#pragma once

enum ExitStatus : int {
  kExitOk = 0,                // the window was closed or another instance was raised (also --help, --version)
  kExitNoDisplay = 1,         // no display, one that cannot be opened, or a Qt platform that cannot start
  kExitUsage = 2,             // an unknown option, or options that cannot go together
  kExitChipUnreadable = 3,    // the chip cannot be read
  kExitPrivilegeKept = 4,     // the program or its port helper could not give up a privilege
  kExitScreenshotFailed = 5,  // the screenshot of --screenshot could not be written
  kExitAlreadyRunning = 6,    // another instance runs, and its window cannot be raised from this start, or
                              // watching options given to this start were not applied
};
