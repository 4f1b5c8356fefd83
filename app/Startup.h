// What main learned before the framework started: whether the chip is
// simulated, why the chip cannot be read (empty when it can) and what to do
// about it, and whether the run ends by itself.
#pragma once

#include <memory>
#include <string>

#include "watch/Watcher.h"

#include "res/ExitStatus.h"

struct StartupState {
  bool simulated = false;
  std::string remoteHost;  // --remote: the host whose chip is read
  std::string problem;
  std::string remedy;
  ExitStatus refusalStatus = kExitChipUnreadable;
  int quitAfterSeconds = 0;
  std::string screenshotPath;
  std::unique_ptr<watch::Watcher> watcher;  // --log and --limits, when given
};

StartupState& Startup();
