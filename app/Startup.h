// What main learned before the framework started: whether the chip is
// simulated, and why the real ports were refused (empty when they were not).
#pragma once

#include <string>

struct StartupState {
  bool simulated = false;
  std::string portProblem;
};

StartupState& Startup();
