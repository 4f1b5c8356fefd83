// The command line: --simulate[=SEED], --hwmon[=DIR], --quit-after=SECONDS,
// --remote=DESTINATION, --ssh=COMMAND,
// --screenshot=FILE.png, --log=FILE, --limits=FILE, --on-alarm=PROGRAM, --stats,
// --help, --version (UsageText says what each does).
#pragma once

#include <cstdint>
#include <string>

struct CommandLine {
  enum class Action { Run, Help, Version, Error } action = Action::Run;
  bool simulate = false;
  std::uint64_t seed = 5595;
  bool hwmon = false;         // read the chip through the sis5595 kernel driver
  std::string hwmonDir;       // the driver's attribute directory, when given
  std::string remote;         // --remote: the ssh destination whose chip is read
  std::string sshCommand = "ssh";  // --ssh: the ssh command and its options
  bool sshGiven = false;           // --ssh was on the command line
  int quitAfterSeconds = 0;   // 0: run until closed
  std::string screenshotPath; // saved, with the readings printed, when the run ends
  std::string logPath;        // --log: a CSV row per committed sample ("-": stdout)
  std::string limitsPath;     // --limits: bands whose breach raises alarms
  std::string onAlarm;        // --on-alarm: a program run at each alarm change
  bool stats = false;         // --stats: the session's figures, in a box and at the end
  std::string error;  // for Action::Error
};

CommandLine ParseCommandLine(int argc, char** argv);
const char* UsageText();
