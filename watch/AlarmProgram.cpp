#include "watch/AlarmProgram.h"

#include <cstdio>

#include "platform/Opener.h"

namespace watch {

void AlarmProgram::Run(std::vector<std::string> arguments) {
  if (m_waiting.size() >= kMaxWaiting) {
    if (!m_warnedFull)
      std::fprintf(stderr, "Hevik: the alarm program %s is still busy with earlier alarms; later ones are not passed to it.\n",
                   m_program.c_str());
    m_warnedFull = true;
    return;
  }
  arguments.insert(arguments.begin(), m_program);
  m_waiting.push_back(std::move(arguments));
  if (!m_running) StartNext();
}

void AlarmProgram::StartNext() {
  while (!m_waiting.empty()) {
    std::vector<std::string> argv = std::move(m_waiting.front());
    m_waiting.pop_front();
    const std::weak_ptr<char> alive = m_alive;
    if (help::StartProgram(argv, {}, help::kOpenerWatch, [this, alive] {
          if (alive.expired()) return;
          m_running = false;
          StartNext();
        })) {
      m_running = true;
      return;
    }
    std::fprintf(stderr, "Hevik: cannot start the alarm program %s.\n", m_program.c_str());
  }
}

}  // namespace watch
