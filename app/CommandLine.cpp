#include "app/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "sensor/remote/RemoteCommand.h"

const char* UsageText() {
  return "Usage: Hevik [--simulate[=SEED] | --hwmon[=DIR] | --remote=DESTINATION [--ssh=COMMAND]]\n"
         "             [--quit-after=SECONDS]\n"
         "             [--screenshot=FILE.png] [--log=FILE] [--limits=FILE [--on-alarm=PROGRAM]]\n"
         "             [--stats]\n"
         "             [--help] [--version]\n"
         "\n"
         "Shows the SiS5595 hardware monitor's four supply voltages and chip\n"
         "temperature in a window, with a chart of the last 100 samples.\n"
         "\n"
         "  --simulate[=SEED]  read a simulated chip (needs no rights; SEED picks the\n"
         "                     run, default 5595)\n"
         "  --hwmon            read the chip through the kernel's sis5595 driver\n"
         "  --hwmon=DIR        the same, from the driver's attribute directory DIR\n"
         "                     (the one holding in0_input ... temp1_input)\n"
         "  --remote=DESTINATION  read the chip of another machine through its sis5595\n"
         "                     driver, over ssh ([USER@]HOST or ssh://[USER@]HOST[:PORT]);\n"
         "                     it needs an ssh key there, and nothing installed\n"
         "  --ssh=COMMAND      the ssh command for --remote, split at blanks (default ssh)\n"
         "  --quit-after=SECONDS  close the window after that many seconds (1 to 86400)\n"
         "  --screenshot=FILE.png with --quit-after: save a picture of the window there\n"
         "                     before closing it, and print the five latest readings\n"
         "  --log=FILE         append a CSV row for every committed sample to FILE\n"
         "                     (- for standard output); see the man page for its columns\n"
         "  --limits=FILE      raise an alarm when a reading leaves its band; FILE is INI:\n"
         "                     [vcore] [vio] [p5] [p12] [temp], each with low= and/or high=\n"
         "  --on-alarm=PROGRAM with --limits: run PROGRAM (no shell) at each alarm change\n"
         "                     with: channel value low high enter|leave\n"
         "  --stats            keep each reading's lowest, highest and mean value over the\n"
         "                     fresh samples; shown in a box from the system menu, and\n"
         "                     printed on standard output when the run ends (also by\n"
         "                     SIGINT or SIGTERM), with the time the chip was stale\n"
         "  --help             show this text and exit\n"
         "  --version          show the version and exit\n"
         "\n"
         "Where the chip's readings come from:\n"
         "  the sis5595 kernel driver  the normal source on a stock kernel, which\n"
         "             loads the driver whenever the chip is present; needs no rights.\n"
         "             Without an option Hevik uses it whenever it is loaded.\n"
         "  I/O ports 0x295/0x296  when no driver owns them, through the port helper\n"
         "             hevik-ports, the one file to give the port right to (as root):\n"
         "             setcap cap_sys_rawio+ep /usr/libexec/hevik/hevik-ports\n"
         "             (set-group-id hevik-ports, which alone opens its lock file).\n"
         "             Hevik itself never holds a privilege.\n"
         "  --simulate  a simulated chip, marked as such in the window's caption.\n"
         "The chip measures every 1.5 s, so on real hardware shorter intervals repeat\n"
         "values.\n";
}

namespace {

// The options that take a value, and what the value is.
struct ValueOption {
  const char* option;  // "--log="
  const char* value;   // "FILE"
  bool alone;          // the option also stands without a value
};
constexpr ValueOption kValueOptions[] = {
    {"--simulate=", "SEED", true}, {"--hwmon=", "DIR", true},          {"--remote=", "DESTINATION", false},
    {"--ssh=", "COMMAND", false},  {"--quit-after=", "SECONDS", false}, {"--screenshot=", "FILE.png", false},
    {"--log=", "FILE", false},     {"--limits=", "FILE", false},        {"--on-alarm=", "PROGRAM", false},
};

// "--log= has an empty value: give --log=FILE", for an option given with
// nothing after its '='; empty for any other argument.
std::string EmptyValueProblem(const char* arg) {
  for (const ValueOption& o : kValueOptions) {
    if (std::strcmp(arg, o.option) != 0) continue;
    std::string text = std::string(o.option) + " has an empty value: give " + o.option + o.value;
    if (o.alone) text += ", or " + std::string(o.option, std::strlen(o.option) - 1) + " alone";
    return text;
  }
  return {};
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (const std::string problem = EmptyValueProblem(arg); !problem.empty()) {
      cl.action = CommandLine::Action::Error;
      cl.error = problem;
      return cl;
    }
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
    } else if (std::strcmp(arg, "--hwmon") == 0) {
      cl.hwmon = true;
    } else if (std::strncmp(arg, "--hwmon=", 8) == 0 && arg[8] != '\0') {
      cl.hwmon = true;
      cl.hwmonDir = arg + 8;
    } else if (std::strncmp(arg, "--remote=", 9) == 0) {
      cl.remote = arg + 9;
      if (const std::string problem = sensor::DestinationProblem(cl.remote); !problem.empty()) {
        cl.action = CommandLine::Action::Error;
        cl.error = problem;
        return cl;
      }
    } else if (std::strncmp(arg, "--ssh=", 6) == 0) {
      cl.sshCommand = arg + 6;
      cl.sshGiven = true;
    } else if (std::strncmp(arg, "--quit-after=", 13) == 0) {
      char* end = nullptr;
      const long seconds = std::strtol(arg + 13, &end, 10);
      if (end == arg + 13 || *end != '\0' || seconds < 1 || seconds > 86400) {
        cl.action = CommandLine::Action::Error;
        cl.error = std::string("--quit-after takes a number of seconds from 1 to 86400: ") + arg;
        return cl;
      }
      cl.quitAfterSeconds = static_cast<int>(seconds);
    } else if (std::strncmp(arg, "--log=", 6) == 0 && arg[6] != '\0') {
      cl.logPath = arg + 6;
    } else if (std::strncmp(arg, "--limits=", 9) == 0 && arg[9] != '\0') {
      cl.limitsPath = arg + 9;
    } else if (std::strncmp(arg, "--on-alarm=", 11) == 0 && arg[11] != '\0') {
      cl.onAlarm = arg + 11;
    } else if (std::strcmp(arg, "--stats") == 0) {
      cl.stats = true;
    } else if (std::strncmp(arg, "--screenshot=", 13) == 0 && arg[13] != '\0') {
      cl.screenshotPath = arg + 13;
    } else {
      cl.action = CommandLine::Action::Error;
      cl.error = std::string("unknown option: ") + arg;
      return cl;
    }
  }
  if (cl.action != CommandLine::Action::Run) return cl;
  const std::string& shot = cl.screenshotPath;
  if (!shot.empty() && cl.quitAfterSeconds == 0) {
    cl.action = CommandLine::Action::Error;
    cl.error = "--screenshot is taken when the run ends: give --quit-after=SECONDS too";
  } else if (!shot.empty() && (shot.size() < 4 || strcasecmp(shot.c_str() + shot.size() - 4, ".png") != 0)) {
    cl.action = CommandLine::Action::Error;
    cl.error = "--screenshot writes a PNG file: give it a name that ends in .png";
  } else if (!cl.onAlarm.empty() && cl.limitsPath.empty()) {
    cl.action = CommandLine::Action::Error;
    cl.error = "--on-alarm runs its program when a reading leaves its band: give the bands with --limits=FILE";
  } else if (cl.stats && cl.logPath == "-") {
    cl.action = CommandLine::Action::Error;
    cl.error = "--stats prints its figures on standard output, which --log=- fills with rows: log to a file";
  } else if (cl.simulate && cl.hwmon) {
    cl.action = CommandLine::Action::Error;
    cl.error = "--simulate and --hwmon choose two different chips: give one of them";
  } else if (!cl.remote.empty() && (cl.simulate || cl.hwmon)) {
    cl.action = CommandLine::Action::Error;
    cl.error = "--remote reads another machine's chip; --simulate and --hwmon choose one here: give one of them";
  } else if (sensor::SplitCommand(cl.sshCommand).empty() || (cl.sshGiven && cl.remote.empty())) {
    cl.action = CommandLine::Action::Error;
    cl.error = "--ssh names the ssh command of --remote: give it with --remote=DESTINATION, and not empty";
  }
  return cl;
}
