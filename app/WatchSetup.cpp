#include "app/WatchSetup.h"

#include <cstdio>

#include "platform/Opener.h"

bool OpenWatch(const CommandLine& cl, StartupState& state) {
  if (cl.logPath.empty() && cl.limitsPath.empty()) return true;
  // With the log on standard output, no child (the alarm program, the help
  // opener) may write between its rows.
  help::SetChildrenStdoutToNull(cl.logPath == "-");
  std::string error;
  std::optional<watch::Limits> limits;
  if (!cl.limitsPath.empty() && !(limits = watch::ReadLimits(cl.limitsPath, error))) {
    std::fprintf(stderr, "Hevik: the limits file %s\n", error.c_str());
    return false;
  }
  std::unique_ptr<watch::CsvLog> log;
  if (!cl.logPath.empty() && !(log = watch::CsvLog::Open(cl.logPath, error))) {
    std::fprintf(stderr, "Hevik: %s\n", error.c_str());
    return false;
  }
  state.watcher = std::make_unique<watch::Watcher>(std::move(log), std::move(limits), cl.onAlarm);
  return true;
}
