/*
 * Run stores a change in its alarm's slot and StartNext takes slots in m_order's order; each run's
 * onEnd calls StartNext again, so the queue drains without further calls to Run.
 */
#include "watch/AlarmProgram.h"

#include <cstdio>

#include "platform/Opener.h"

namespace watch {

void AlarmProgram::Run(int alarm, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), m_program);
  std::optional<std::vector<std::string>>& waiting = m_waiting[static_cast<size_t>(alarm)];
  // Queued only when its slot was empty: a second change for alarm 2 replaces the arguments but
  // keeps its place.
  if (!waiting) m_order.push_back(alarm);
  waiting = std::move(arguments);
  if (!m_running) StartNext();
}

void AlarmProgram::StartNext() {
  while (!m_order.empty()) {
    std::optional<std::vector<std::string>>& waiting = m_waiting[static_cast<size_t>(m_order.front())];
    m_order.pop_front();
    const std::vector<std::string> argv = std::move(*waiting);
    // A moved-from optional still holds a value; without the reset, Run would never queue this
    // alarm again.
    waiting.reset();
    const std::weak_ptr<char> alive = m_alive;
    help::ProgramWatch how;
    how.onEnd = [this, alive] {
      if (alive.expired()) return;
      m_running = false;
      StartNext();
    };
    how.timeLimit = m_timeLimit;
    // Captures copies, not this, so it needs no alive check.
    how.onTimeLimit = [program = m_program, limit = m_timeLimit] {
      std::fprintf(stderr, "Hevik: the alarm program %s is still running after %g s; it is told to stop (SIGTERM, then SIGKILL after %g s).\n",
                   program.c_str(), limit.count() / 1000.0, help::kKillGrace.count() / 1000.0);
    };
    if (help::StartProgram(argv, std::move(how))) {
      m_running = true;
      return;
    }
    // m_running is still false here, and the loop tries the next waiting alarm.
    std::fprintf(stderr, "Hevik: cannot start the alarm program %s.\n", m_program.c_str());
  }
}

}  // namespace watch
