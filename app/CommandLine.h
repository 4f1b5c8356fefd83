// The command line: --simulate[=SEED], --help, --version.
#pragma once

#include <cstdint>
#include <string>

struct CommandLine {
  enum class Action { Run, Help, Version, Error } action = Action::Run;
  bool simulate = false;
  std::uint64_t seed = 5595;
  int quitAfterSeconds = 0;   // 0: run until closed
  std::string screenshotPath; // saved, with the readings printed, when the run ends
  std::string error;  // for Action::Error
};

CommandLine ParseCommandLine(int argc, char** argv);
const char* UsageText();
