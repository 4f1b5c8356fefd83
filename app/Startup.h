// What main learned before the framework started: whether the chip is
// simulated, why the chip cannot be read (empty when it can) and what to do
// about it, and whether the run ends by itself.
#pragma once

#include <memory>
#include <optional>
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
  // --log, --limits and --on-alarm, when given: kept until this start knows
  // it is the running instance, then the watcher.
  std::string logPath;
  std::optional<watch::Limits> limits;
  std::string onAlarm;
  std::unique_ptr<watch::Watcher> watcher;
  bool stats = false;  // --stats
};

StartupState& Startup();
