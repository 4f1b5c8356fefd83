#include "app/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char* UsageText() {
  return "Usage: Hevik [--simulate[=SEED]] [--quit-after=SECONDS] [--screenshot=FILE.png]\n"
         "             [--help] [--version]\n"
         "\n"
         "Shows the SiS5595 hardware monitor's four supply voltages and chip\n"
         "temperature in a window, with a chart of the last 100 samples.\n"
         "\n"
         "  --simulate[=SEED]  read a simulated chip instead of I/O ports 0x295/0x296\n"
         "                     (needs no rights; SEED picks the run, default 5595)\n"
         "  --quit-after=SECONDS  close the window after that many seconds (1 to 86400)\n"
         "  --screenshot=FILE.png with --quit-after: save a picture of the window there\n"
         "                     before closing it, and print the five latest readings\n"
         "  --help             show this text and exit\n"
         "  --version          show the version and exit\n"
         "\n"
         "Without --simulate the program reads the real chip, which needs the\n"
         "CAP_SYS_RAWIO capability: setcap cap_sys_rawio+ep /path/to/Hevik\n";
}

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      cl.action = CommandLine::Action::Help;
    } else if (std::strcmp(arg, "--version") == 0) {
      if (cl.action != CommandLine::Action::Help) cl.action = CommandLine::Action::Version;
    } else if (std::strcmp(arg, "--simulate") == 0) {
      cl.simulate = true;
    } else if (std::strncmp(arg, "--simulate=", 11) == 0) {
      const char* digits = arg + 11;
      char* end = nullptr;
      errno = 0;
      const unsigned long long seed = std::strtoull(digits, &end, 10);
      if (*digits < '0' || *digits > '9' || *end != '\0' || errno == ERANGE) {
        cl.action = CommandLine::Action::Error;
        cl.error = std::string("the seed must be a whole number: ") + arg;
        return cl;
      }
      cl.simulate = true;
      cl.seed = seed;
    } else if (std::strncmp(arg, "--quit-after=", 13) == 0) {
      char* end = nullptr;
      const long seconds = std::strtol(arg + 13, &end, 10);
      if (end == arg + 13 || *end != '\0' || seconds < 1 || seconds > 86400) {
        cl.action = CommandLine::Action::Error;
        cl.error = std::string("--quit-after takes a number of seconds from 1 to 86400: ") + arg;
        return cl;
      }
      cl.quitAfterSeconds = static_cast<int>(seconds);
    } else if (std::strncmp(arg, "--screenshot=", 13) == 0 && arg[13] != '\0') {
      cl.screenshotPath = arg + 13;
    } else {
      cl.action = CommandLine::Action::Error;
      cl.error = std::string("unknown option: ") + arg;
      return cl;
    }
  }
  return cl;
}
