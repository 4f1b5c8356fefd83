// Process start: options, the port device and its rights, then the framework.
#include <cstdio>
#include <cstdlib>

#include "app/ChipSetup.h"
#include "app/CommandLine.h"
#include "app/Startup.h"
#include "platform/WinApp.h"
#include "res/Version.h"
#include "sensor/PortAccess.h"

namespace {

bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;  // the caller chose a platform
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine cl = ParseCommandLine(argc, argv);
  switch (cl.action) {
    case CommandLine::Action::Help: std::fputs(UsageText(), stdout); return 0;
    case CommandLine::Action::Version: std::printf("Hevik %s\n", version::kVersionText); return 0;
    case CommandLine::Action::Error:
      std::fprintf(stderr, "Hevik: %s\n\n%s", cl.error.c_str(), UsageText());
      return 2;
    case CommandLine::Action::Run: break;
  }

  // The chip is opened before anything else runs (the ports need a
  // privilege), and every privilege is given up right after: the window
  // never runs privileged.
  Startup().quitAfterSeconds = cl.quitAfterSeconds;
  Startup().screenshotPath = cl.screenshotPath;
  static std::unique_ptr<sensor::PortIo> device = OpenChip(cl, Startup());
  sensor::SetPortDevice(device.get());
  if (!sensor::DropPrivileges()) {
    std::fprintf(stderr, "Hevik: could not give up its privileges; not starting.\n");
    return 4;
  }

  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "Hevik: no X display to open its window on (DISPLAY is not set).\n"
                 "Start it from a desktop session, or on a virtual display, for example:\n"
                 "    xvfb-run -a %s --simulate\n",
                 argv[0]);
    return 1;
  }
  return AfxWinMain(argc, argv);
}
