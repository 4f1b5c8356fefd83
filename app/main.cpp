// Process start: options, the chip's source and its rights, then the framework.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/ChipSetup.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/Startup.h"
#include "app/WatchSetup.h"
#include "platform/WinApp.h"
#include "res/ExitStatus.h"
#include "res/Version.h"
#include "privsep/Privileges.h"


int main(int argc, char** argv) {
  const CommandLine cl = ParseCommandLine(argc, argv);
  switch (cl.action) {
    case CommandLine::Action::Help: std::fputs(UsageText(), stdout); return kExitOk;
    case CommandLine::Action::Version: std::printf("Hevik %s\n", version::kVersionText); return kExitOk;
    case CommandLine::Action::Error:
      std::fprintf(stderr, "Hevik: %s\n\n%s", cl.error.c_str(), UsageText());
      return kExitUsage;
    case CommandLine::Action::Run: break;
  }

  // The chip is opened before anything else runs (the port helper must be
  // started before a privileged start sets no_new_privs, which would strip
  // the helper's own right), and every privilege is given up right after:
  // the window never runs privileged.
  Startup().quitAfterSeconds = cl.quitAfterSeconds;
  if (cl.quitAfterSeconds > 0) Startup().runEnd = std::chrono::steady_clock::now() + std::chrono::seconds(cl.quitAfterSeconds);
  Startup().screenshotPath = cl.screenshotPath;
  Startup().stats = cl.stats;
  static std::unique_ptr<sensor::ChipSource> chip = OpenChip(cl, Startup());
  sensor::SetChipSource(chip.get());
  const sensor::PrivilegeDrop drop = sensor::DropAllPrivileges();
  if (!drop.ok) {
    std::fprintf(stderr, "Hevik: it %s; it does not run with privileges it cannot give up.\n", drop.failed.c_str());
    return kExitPrivilegeKept;
  }
  // Root holds capabilities by being root; anyone else was given them.
  if (drop.hadCapabilities && getuid() != 0)
    std::fprintf(stderr,
                 "Hevik: started with capabilities, which it has given up. It needs none: the port right belongs "
                 "to its port helper (setcap cap_sys_rawio+ep on hevik-ports, set-group-id hevik-ports; setcap -r on "
                 "Hevik).\n");

  // The limits are read only now, with no privilege left; the log is opened
  // once this start turns out to be the running instance.
  if (Startup().problem.empty() && !ReadWatchOptions(cl, Startup())) return kExitUsage;

  const DisplayChoice display = ChooseDisplay();
  if (!display.problem.empty()) {
    std::fprintf(stderr,
                 "Hevik: %s.\n"
                 "Start it from a desktop session, or on a virtual display, for example:\n"
                 "    xvfb-run -a %s --simulate\n",
                 display.problem.c_str(), argv[0]);
    return kExitNoDisplay;
  }
  AfxChoosePlatform(display.platform);
  if (display.platform)
    AfxSetPlatformFailure([](const std::string& p, const std::string& a) { RefusePlatform(p, a, false); });
  else
    AfxSetPlatformFailure([](const std::string& p, const std::string& a) { RefusePlatform(p, a, true); });
  return AfxWinMain(argc, argv);
}
