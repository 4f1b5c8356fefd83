// What main learned before the framework started: whether the chip is
// simulated, why the chip cannot be read (empty when it can) and what to do
// about it, and whether the run ends by itself.
#pragma once

#include <algorithm>
#include <chrono>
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
  // With --quit-after, when the run ends, counted from the process's start:
  // no wait of the start-up, and no refusal's box, goes on past it.
  std::chrono::steady_clock::time_point runEnd = std::chrono::steady_clock::time_point::max();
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

// What is left of the run (zero once it has passed), or `usual` when that
// is less or the run has no end.
inline std::chrono::milliseconds LeftOfRun(const StartupState& state, std::chrono::milliseconds usual) {
  if (state.runEnd == std::chrono::steady_clock::time_point::max()) return usual;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(state.runEnd - std::chrono::steady_clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), usual);
}
