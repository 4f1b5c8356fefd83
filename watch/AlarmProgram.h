// The --on-alarm program, run once for each alarm change without a shell,
// one run at a time and in the order of the changes: a script that keeps
// state (a light on while in alarm) always sees enter before its leave.
// Changes that arrive while a run is going on wait their turn, at most
// kMaxWaiting of them; beyond that, and when the program cannot be
// started, one line on stderr.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace watch {

class AlarmProgram {
 public:
  static constexpr size_t kMaxWaiting = 64;

  explicit AlarmProgram(std::string program) : m_program(std::move(program)) {}

  void Run(std::vector<std::string> arguments);

 private:
  void StartNext();

  std::string m_program;
  std::deque<std::vector<std::string>> m_waiting;
  bool m_running = false;
  bool m_warnedFull = false;
  // A run that ends after this object is gone must not call back into it.
  std::shared_ptr<char> m_alive = std::make_shared<char>();
};

}  // namespace watch
