// The --on-alarm program, run once for each alarm change without a shell,
// one run at a time. A change that arrives while a run is going on waits;
// each alarm (a channel, or the source) keeps at most one waiting change,
// its newest, which takes the place of an older one still waiting, so a
// program that was slow hears the present state and not a backlog. Waiting
// alarms run in the order in which they first came to wait. Each run has a
// time limit: a program still running then is told to stop (SIGTERM to its
// process group, SIGKILL kKillGrace later) with one line on stderr. A
// program that cannot be started: one line on stderr for that change.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "watch/AlarmRule.h"

namespace watch {

class AlarmProgram {
 public:
  static constexpr std::chrono::milliseconds kTimeLimit{10000};

  explicit AlarmProgram(std::string program, std::chrono::milliseconds timeLimit = kTimeLimit)
      : m_program(std::move(program)), m_timeLimit(timeLimit) {}

  // alarm: a channel or kSourceAlarm; arguments follow the program's name.
  void Run(int alarm, std::vector<std::string> arguments);

 private:
  void StartNext();

  std::string m_program;
  std::chrono::milliseconds m_timeLimit;
  std::array<std::optional<std::vector<std::string>>, kAlarmCount> m_waiting;
  std::deque<int> m_order;  // the alarms with a waiting change, first come first
  bool m_running = false;
  // A run that ends after this object is gone must not call back into it.
  std::shared_ptr<char> m_alive = std::make_shared<char>();
};

}  // namespace watch
