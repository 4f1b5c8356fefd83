#include "sensor/ports/HelperChip.h"

#include <algorithm>

#include "chip/Sis5595.h"

namespace sensor {

HelperChip::HelperChip(std::string helperPath, HelperTimings timings, Monitor monitor)
    : m_path(std::move(helperPath)), m_timings(timings), m_client(timings.exchange),
      m_restart(timings.restart, timings.hello), m_started(monitor == Monitor::Running) {
  m_burst.fill(0xFF);  // nothing read yet: the bus floats high
  const bool cut = timings.firstHello >= std::chrono::milliseconds(0) && timings.firstHello < timings.hello;
  const std::chrono::milliseconds wait = cut ? timings.firstHello : timings.hello;
  if (Spawn(m_start)) {
    const HelperClient::Hello h =
        m_client.AwaitHello(std::min(m_restart.HelloDeadline(), HelperClient::Clock::now() + wait), m_start);
    if (h == HelperClient::Hello::Waiting) {
      m_start.outcome = HelperStart::Outcome::Failed;
      m_start.problem = "the port helper " + m_path + " did not say it was ready within " +
                        std::to_string(wait.count()) + " ms";
    }
    if (h != HelperClient::Hello::Ready) {
      const std::string end = m_process.Stop();
      if (m_start.outcome == HelperStart::Outcome::Failed && !end.empty()) m_start.problem += " (" + end + ")";
    }
  }
  if (!m_start.Ready()) m_restart.Failed();
}

bool HelperChip::Spawn(HelperStart& result) {
  if (!m_process.Spawn(m_path, result)) return false;
  m_restart.Started();
  m_client.Begin(m_process.Socket(), m_path);
  return true;
}

void HelperChip::Lose(const std::string& why) {
  const std::string end = m_process.Stop();
  m_restart.Failed();
  m_watch.Fail(end.empty() ? why : why + "; " + end);
}

// A helper that runs and has said it is ready, starting a new one when the
// restart policy allows. A restarted helper's hello is awaited within the
// same exchange deadline; if it has not come by then, the helper keeps
// starting and the next exchange looks again.
bool HelperChip::Connect(Clock::time_point deadline, std::string& why) {
  if (!m_process.Running()) {
    if (!m_restart.MayStart()) {
      why = "it is not running";
      return false;
    }
    HelperStart result;
    if (!Spawn(result)) {
      m_restart.Failed();
      why = result.problem;
      return false;
    }
  }
  if (!m_client.HelloPending()) return true;
  HelperStart result;
  switch (m_client.AwaitHello(deadline, result)) {
    case HelperClient::Hello::Ready: return true;
    case HelperClient::Hello::Waiting:
      if (!m_restart.HelloOverdue()) {
        why = "it is starting";
        return false;
      }
      why = "it did not say it was ready within " + std::to_string(m_timings.hello.count()) + " ms";
      break;
    case HelperClient::Hello::Failed: why = result.problem; break;
  }
  Lose(why);
  return false;
}

// The start request, on a connected helper; it stays owed until it gets
// through.
bool HelperChip::SendStart(Clock::time_point deadline) {
  std::string why;
  m_startOwed = !m_client.RequestStart(deadline, why);
  if (m_startOwed) Lose(why);
  return !m_startOwed;
}

void HelperChip::Start() {
  const Clock::time_point deadline = Clock::now() + m_timings.exchange;
  std::string why;
  if (Connect(deadline, why)) {
    SendStart(deadline);
  } else {
    m_startOwed = true;
    m_watch.Fail(why);
  }
  AwaitFirstMeasurements();
  m_started = true;
}

// On any failure the last good burst stays.
Burst HelperChip::ReadBurst() {
  const Clock::time_point deadline = Clock::now() + m_timings.exchange;
  std::string why;
  if (!Connect(deadline, why)) {
    m_watch.Fail(why);
    return m_burst;
  }
  if (m_startOwed && !SendStart(deadline)) return m_burst;
  if (!m_client.RequestBurst(m_burst, deadline, why)) {
    Lose(why);
    return m_burst;
  }
  m_watch.Succeed();
  return m_burst;
}

}  // namespace sensor
