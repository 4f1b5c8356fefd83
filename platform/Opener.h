// Starting the desktop's URL opener, and hearing when it fails.
//
// Provides:
// [X] StartOpener: runs the opener (xdg-open) as a child, without a shell,
//     with the URL as its one argument; returns false when it cannot be
//     started at all. When it ends with a non-zero status, or by a signal,
//     within its first seconds, onEarlyFailure runs on the GUI thread. An
//     opener that ends well, or is still running then (a browser in the
//     foreground), has succeeded. Watching never blocks the event loop.
// [X] StartProgram: any program run the same way, never waited for, with its
//     arguments exactly as given (the alarm program of --on-alarm); onEnd,
//     when given, runs on the GUI thread once the child has ended, however
//     it ended, so that a caller can run programs one after another. With a
//     time limit the child gets its own process group, and when it is still
//     running at the limit onTimeLimit runs, the group gets SIGTERM and,
//     kKillGrace later if the child has not ended, SIGKILL.
// [X] SetChildrenStdoutToNull: later children get /dev/null as standard
//     output instead of ours (when our standard output carries data, a log).
// [X] Every child is reaped whenever it ends, so none is left a zombie, and
//     none is killed when the program ends.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace help {

constexpr std::chrono::milliseconds kOpenerWatch{5000};
constexpr std::chrono::milliseconds kKillGrace{2000};

bool StartOpener(const std::string& program, const std::string& url, std::function<void()> onEarlyFailure,
                 std::chrono::milliseconds watch = kOpenerWatch);

// How a program started by StartProgram is watched; every part may be left out.
struct ProgramWatch {
  std::function<void()> onEarlyFailure;
  std::chrono::milliseconds watch = kOpenerWatch;
  std::function<void()> onEnd;
  std::chrono::milliseconds timeLimit{0};  // 0: none
  std::function<void()> onTimeLimit;
};

// argv[0] is the program (looked up in PATH when it holds no '/').
bool StartProgram(const std::vector<std::string>& argv, ProgramWatch how = {});

void SetChildrenStdoutToNull(bool toNull);

}  // namespace help
