// What main learned before the framework started: whether the chip is
// simulated, why the real ports were refused (empty when they were not), and
// whether the run ends by itself.
#pragma once

#include <string>

struct StartupState {
  bool simulated = false;
  std::string portProblem;
  int quitAfterSeconds = 0;
  std::string screenshotPath;
};

StartupState& Startup();
