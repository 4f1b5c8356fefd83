// When the program may start a port helper again, and how long a starting
// helper has to say hello: a new helper no sooner than the restart interval
// after the last failure (so at most one a second by default), and a hello
// within the hello interval of its start.
#pragma once

#include <chrono>

namespace sensor {

class RestartPolicy {
 public:
  using Clock = std::chrono::steady_clock;

  RestartPolicy(std::chrono::milliseconds restart, std::chrono::milliseconds hello)
      : m_restart(restart), m_hello(hello) {}

  void Failed() { m_failedAt = Clock::now(); }
  void Started() { m_startedAt = Clock::now(); }

  bool MayStart() const { return Clock::now() - m_failedAt >= m_restart; }
  Clock::time_point HelloDeadline() const { return m_startedAt + m_hello; }
  bool HelloOverdue() const { return Clock::now() >= HelloDeadline(); }

 private:
  std::chrono::milliseconds m_restart;
  std::chrono::milliseconds m_hello;
  Clock::time_point m_failedAt{};
  Clock::time_point m_startedAt{};
};

}  // namespace sensor
