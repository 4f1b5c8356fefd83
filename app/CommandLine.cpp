#include "app/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <strings.h>
#include <utility>

#include "sensor/QuotedText.h"
#include "sensor/remote/RemoteCommand.h"

namespace {

std::string OptionsHelp();  // the option list, from the table of options below

}  // namespace

// Built once: the synopsis and the sources of the readings as written here,
// the option list between them from the same table the parser reads.
const char* UsageText() {
  static const std::string text =
         "Usage: Hevik [--simulate[=SEED] | --hwmon[=DIR] | --remote=DESTINATION [--ssh=COMMAND]]\n"
         "             [--quit-after=SECONDS]\n"
         "             [--screenshot=FILE.png] [--log=FILE] [--limits=FILE [--on-alarm=PROGRAM]]\n"
         "             [--stats]\n"
         "             [--help] [--version]\n"
         "\n"
         "Shows the SiS5595 hardware monitor's four supply voltages and chip\n"
         "temperature in a window, with a chart of the last 100 samples.\n"
         "\n" +
         OptionsHelp() +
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
  return text.c_str();
}

namespace {

// What an option does to the command line: `value` is the text after its
// '=' (never empty), or nullptr when the option stands alone. The result is
// what is wrong with the value, empty when nothing is.
using Effect = std::string (*)(CommandLine& cl, const char* value);

enum class Takes { Nothing, MaybeValue, Value };  // what may follow the option: "=VALUE"

struct Option {
  const char* name;       // "--log"
  Takes takes;            // whether "--log=VALUE" and "--log" alone are meant
  const char* valueName;  // "FILE": --help and the messages call the value so
  const char* help;       // --help's text, '\n' between its lines
  Effect effect;
  const char* helpWithValue = nullptr;  // for "--hwmon=DIR" on a line of its own; else "--hwmon[=DIR]"
  const char* alias = nullptr;          // "-h": the same option, spelled alone
};

template <bool CommandLine::*Flag>
std::string Raise(CommandLine& cl, const char*) {
  cl.*Flag = true;
  return {};
}

template <std::string CommandLine::*Field>
std::string Store(CommandLine& cl, const char* value) {
  cl.*Field = value;
  return {};
}

std::string ShowHelp(CommandLine& cl, const char*) {
  cl.action = CommandLine::Action::Help;
  return {};
}

std::string ShowVersion(CommandLine& cl, const char*) {  // --help wins, wherever it stands
  if (cl.action != CommandLine::Action::Help) cl.action = CommandLine::Action::Version;
  return {};
}

// SEED: decimal digits only (no sign, no blanks), within 64 bits.
std::string Simulate(CommandLine& cl, const char* seed) {
  if (seed) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(seed, &end, 10);
    if (*seed < '0' || *seed > '9' || *end != '\0' || errno == ERANGE)
      return std::string("the seed must be a whole number: --simulate=") + seed;
    cl.seed = n;
  }
  cl.simulate = true;
  return {};
}

std::string Hwmon(CommandLine& cl, const char* dir) {
  cl.hwmon = true;
  if (dir) cl.hwmonDir = dir;
  return {};
}

std::string Remote(CommandLine& cl, const char* destination) {
  cl.remote = destination;
  return sensor::DestinationProblem(cl.remote);
}

std::string Ssh(CommandLine& cl, const char* command) {
  cl.sshCommand = command;
  cl.sshGiven = true;
  return {};
}

std::string QuitAfter(CommandLine& cl, const char* seconds) {
  char* end = nullptr;
  const long n = std::strtol(seconds, &end, 10);
  if (end == seconds || *end != '\0' || n < 1 || n > 86400)
    return std::string("--quit-after takes a number of seconds from 1 to 86400: --quit-after=") + seconds;
  cl.quitAfterSeconds = static_cast<int>(n);
  return {};
}

// The options, in --help's order.
constexpr Option kOptions[] = {
    {"--simulate", Takes::MaybeValue, "SEED",
     "read a simulated chip (needs no rights; SEED picks the\n"
     "run, default 5595)",
     Simulate},
    {"--hwmon", Takes::MaybeValue, "DIR", "read the chip through the kernel's sis5595 driver", Hwmon,
     "the same, from the driver's attribute directory DIR\n"
     "(the one holding in0_input ... temp1_input)"},
    {"--remote", Takes::Value, "DESTINATION",
     "read the chip of another machine through its sis5595\n"
     "driver, over ssh ([USER@]HOST or ssh://[USER@]HOST[:PORT]);\n"
     "it needs an ssh key there, and nothing installed",
     Remote},
    {"--ssh", Takes::Value, "COMMAND", "the ssh command for --remote, split at blanks (default ssh)", Ssh},
    {"--quit-after", Takes::Value, "SECONDS", "close the window after that many seconds (1 to 86400)", QuitAfter},
    {"--screenshot", Takes::Value, "FILE.png",
     "with --quit-after: save a picture of the window there\n"
     "before closing it, and print the five latest readings",
     Store<&CommandLine::screenshotPath>},
    {"--log", Takes::Value, "FILE",
     "append a CSV row for every committed sample to FILE\n"
     "(- for standard output); see the man page for its columns",
     Store<&CommandLine::logPath>},
    {"--limits", Takes::Value, "FILE",
     "raise an alarm when a reading leaves its band; FILE is INI:\n"
     "[vcore] [vio] [p5] [p12] [temp], each with low= and/or high=",
     Store<&CommandLine::limitsPath>},
    {"--on-alarm", Takes::Value, "PROGRAM",
     "with --limits: run PROGRAM (no shell) at each alarm change\n"
     "with: channel value low high enter|leave",
     Store<&CommandLine::onAlarm>},
    {"--stats", Takes::Nothing, nullptr,
     "keep each reading's lowest, highest and mean value over the\n"
     "fresh samples; shown in a box from the system menu, and\n"
     "printed on standard output when the run ends (also by\n"
     "SIGINT or SIGTERM), with the time the chip was stale",
     Raise<&CommandLine::stats>},
    {"--help", Takes::Nothing, nullptr, "show this text and exit", ShowHelp, nullptr, "-h"},
    {"--version", Takes::Nothing, nullptr, "show the version and exit", ShowVersion},
};

// What is wrong with the command line as a whole, checked in this order
// once every argument is read.
struct Rule {
  bool (*broken)(const CommandLine& cl);
  const char* problem;
};

bool EndsInPng(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".png") == 0;
}

constexpr Rule kRules[] = {
    {[](const CommandLine& cl) { return !cl.screenshotPath.empty() && cl.quitAfterSeconds == 0; },
     "--screenshot is taken when the run ends: give --quit-after=SECONDS too"},
    {[](const CommandLine& cl) { return !cl.screenshotPath.empty() && !EndsInPng(cl.screenshotPath); },
     "--screenshot writes a PNG file: give it a name that ends in .png"},
    {[](const CommandLine& cl) { return !cl.onAlarm.empty() && cl.limitsPath.empty(); },
     "--on-alarm runs its program when a reading leaves its band: give the bands with --limits=FILE"},
    {[](const CommandLine& cl) { return cl.stats && cl.logPath == "-"; },
     "--stats prints its figures on standard output, which --log=- fills with rows: log to a file"},
    {[](const CommandLine& cl) { return cl.simulate && cl.hwmon; },
     "--simulate and --hwmon choose two different chips: give one of them"},
    {[](const CommandLine& cl) { return !cl.remote.empty() && (cl.simulate || cl.hwmon); },
     "--remote reads another machine's chip; --simulate and --hwmon choose one here: give one of them"},
    {[](const CommandLine& cl) {
       return sensor::SplitCommand(cl.sshCommand).empty() || (cl.sshGiven && cl.remote.empty());
     },
     "--ssh names the ssh command of --remote: give it with --remote=DESTINATION, and not empty"},
};

// The option `arg` spells, alone or with "=VALUE" (the text after '=' goes
// to `value`, nullptr when alone), whether or not it may be given so; nullptr
// when it spells none.
const Option* Find(std::string_view arg, const char*& value) {
  for (const Option& o : kOptions) {
    const std::string_view name = o.name;
    if (arg == name || (o.alias && arg == o.alias)) {
      value = nullptr;
      return &o;
    }
    if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
      value = arg.data() + name.size() + 1;
      return &o;
    }
  }
  return nullptr;
}

// "--log= has an empty value: give --log=FILE", with ", or --hwmon alone"
// for an option that also stands without a value.
std::string EmptyValueProblem(const Option& o) {
  const std::string name = o.name;
  std::string text = name + "= has an empty value: give " + name + "=" + o.valueName;
  if (o.takes == Takes::MaybeValue) text += ", or " + name + " alone";
  return text;
}

// An argument as an error shows it: as typed, unless it holds what could act
// on the terminal or is too long to read, then quoted and cut.
std::string Shown(std::string_view arg) {
  constexpr size_t kLongest = 200;
  const bool plain = arg.size() <= kLongest && sensor::Quoted(arg, kLongest) == "\"" + std::string(arg) + "\"";
  return plain ? std::string(arg) : sensor::Quoted(arg, 60);
}

// Applies one argument; the problem with it, or empty.
std::string Read(CommandLine& cl, const char* arg) {
  const char* value = nullptr;
  const Option* o = Find(arg, value);
  if (!o) return "unknown option: " + Shown(arg);
  const std::string name = o->name;
  if (!value && o->takes == Takes::Value) return name + " needs a value: give " + name + "=" + o->valueName;
  if (value && o->takes == Takes::Nothing) return name + " takes no value: give " + name + " alone";
  if (value && *value == '\0') return EmptyValueProblem(*o);
  return o->effect(cl, value);
}

// --help's text for an option: its label indented, the text at the column
// (three further on for a label too long for it), and the text's further
// lines at the column.
constexpr std::size_t kLabelIndent = 2, kTextColumn = 21, kLongTextColumn = 24;

void AddHelp(std::string& out, const std::string& label, std::string_view help) {
  std::string line = std::string(kLabelIndent, ' ') + label;
  const std::size_t column = line.size() < kTextColumn ? kTextColumn : std::max(kLongTextColumn, line.size() + 1);
  line.append(column - line.size(), ' ');
  for (std::size_t start = 0;;) {
    const std::size_t end = help.find('\n', start);
    out += line;
    out += help.substr(start, end - start);
    out += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
    line.assign(kTextColumn, ' ');
  }
}

std::string OptionsHelp() {
  std::string out;
  for (const Option& o : kOptions) {
    const std::string name = o.name;
    if (o.takes == Takes::Nothing) {
      AddHelp(out, name, o.help);
    } else if (o.takes == Takes::Value) {
      AddHelp(out, name + "=" + o.valueName, o.help);
    } else if (o.helpWithValue) {
      AddHelp(out, name, o.help);
      AddHelp(out, name + "=" + o.valueName, o.helpWithValue);
    } else {
      AddHelp(out, name + "[=" + o.valueName + "]", o.help);
    }
  }
  return out;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    if (std::string problem = Read(cl, argv[i]); !problem.empty()) {
      cl.action = CommandLine::Action::Error;
      cl.error = std::move(problem);
      return cl;
    }
  }
  if (cl.action != CommandLine::Action::Run) return cl;
  for (const Rule& rule : kRules) {
    if (rule.broken(cl)) {
      cl.action = CommandLine::Action::Error;
      cl.error = rule.problem;
      break;
    }
  }
  return cl;
}
