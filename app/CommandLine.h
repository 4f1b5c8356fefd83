// The command line: --simulate[=SEED], --help, --version.
#pragma once

#include <cstdint>
#include <string>

struct CommandLine {
  enum class Action { Run, Help, Version, Error } action = Action::Run;
  bool simulate = false;
  std::uint64_t seed = 5595;
  std::string error;  // for Action::Error
};

CommandLine ParseCommandLine(int argc, char** argv);
const char* UsageText();
