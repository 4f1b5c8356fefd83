// What main learned before the framework started: whether the chip is
// simulated, why the chip cannot be read (empty when it can) and what to do
// about it, and whether the run ends by itself.
#pragma once

#include <string>

struct StartupState {
  bool simulated = false;
  std::string problem;
  std::string remedy;
  int refusalStatus = 3;
  int quitAfterSeconds = 0;
  std::string screenshotPath;
};

StartupState& Startup();
