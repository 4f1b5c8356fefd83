/*
 * Carries the watching options through StartupState: ReadWatchOptions fills it, and StartWatching
 * turns it into a watcher that takes over the log and the limits.
 */
#include "app/WatchSetup.h"

#include <cstdio>

#include "platform/Opener.h"

bool ReadWatchOptions(const CommandLine& cl, StartupState& state) {
  state.logPath = cl.logPath;
  state.onAlarm = cl.onAlarm;
  if (cl.limitsPath.empty()) return true;
  std::string error;
  // An empty optional means the limits could not be used, and error then says why.
  if (!(state.limits = watch::ReadLimits(cl.limitsPath, error))) {
    std::fprintf(stderr, "Hevik: the limits file %s\n", error.c_str());
    return false;
  }
  return true;
}

// An alarm program alone does not count: with neither a log nor limits, StartWatching succeeds
// without making a watcher.
bool WatchingRequested(const StartupState& state) { return !state.logPath.empty() || state.limits; }

std::string OptionsNotApplied(const StartupState& state) {
  const bool watching = WatchingRequested(state);
  if (watching && state.stats) return "--log, --limits, --on-alarm and --stats were not applied";
  // The whole group is named whichever of its options was given.
  if (watching) return "--log, --limits and --on-alarm were not applied";
  if (state.stats) return "--stats was not applied";
  return {};
}

bool StartWatching(StartupState& state) {
  if (!WatchingRequested(state)) return true;
  // With the log on standard output, no child (the alarm program, the help
  // opener) may write between its rows.
  help::SetChildrenStdoutToNull(state.logPath == "-");
  std::string error;
  std::unique_ptr<watch::CsvLog> log;
  // Without a log path the pointer stays null, and the watcher is made with limits only.
  if (!state.logPath.empty() && !(log = watch::CsvLog::Open(state.logPath, error))) {
    std::fprintf(stderr, "Hevik: %s\n", error.c_str());
    return false;
  }
  state.watcher = std::make_unique<watch::Watcher>(std::move(log), std::move(state.limits), state.onAlarm);
  return true;
}
