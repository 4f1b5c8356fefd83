// The chip's ports through the port helper, hevik-ports: a chip source.
//
// Provides: HelperChip, which starts the helper (the only program that holds
// the port right, HelperProcess.h), asks it for the chip's start and its
// bursts (HelperClient.h), and starts a new one after a failure as
// RestartPolicy.h allows (all three beside it in sensor/ports/);
// HelperTimings.
//
// The start is the helper's start request, then AwaitFirstMeasurements, as
// on the ports; a start request that did not get through goes before the
// next burst.
//
// Every exchange with the helper is bounded (50 ms by default). When the
// helper ends, fails, does not answer in time or answers with a byte too
// many (then every later reply would be read shifted), it is killed and
// reaped, the
// last good burst is served and the source reports itself stale (StaleWatch,
// once on stderr); a new helper is started no sooner than the restart
// interval (a second by default) after the failure, so at most one a second.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

#include "sensor/ChipSource.h"
#include "sensor/ports/HelperClient.h"
#include "sensor/ports/HelperProcess.h"
#include "sensor/ports/HelperStart.h"
#include "sensor/ports/RestartPolicy.h"
#include "sensor/StaleWatch.h"

namespace sensor {

struct HelperTimings {
  std::chrono::milliseconds exchange{50};   // one request and its reply
  std::chrono::milliseconds hello{2000};    // from start to the helper's hello
  std::chrono::milliseconds restart{1000};  // from a failure to the next start
  std::chrono::milliseconds firstHello{-1}; // the first start's wait for the hello, when less than hello
};

class HelperChip : public ChipSource {
 public:
  // Starts the helper at helperPath and waits (at most timings.hello) for its
  // hello; StartResult() tells how that went.
  explicit HelperChip(std::string helperPath, HelperTimings timings = {}, Monitor monitor = Monitor::Stopped);
  HelperChip(const HelperChip&) = delete;
  HelperChip& operator=(const HelperChip&) = delete;

  const HelperStart& StartResult() const { return m_start; }
  const std::string& HelperPath() const { return m_path; }

  bool Started() const override { return m_started; }
  bool Stale() const override { return m_watch.Stale(); }
  const char* Name() const override { return "port"; }

  // The running helper's process id, or -1 (for tests).
  pid_t HelperPidForTest() const { return m_process.Pid(); }

 protected:
  void Start() override;
  Burst ReadBurst() override;

 private:
  using Clock = std::chrono::steady_clock;

  bool Spawn(HelperStart& result);
  bool Connect(Clock::time_point deadline, std::string& why);
  void Lose(const std::string& why);
  bool SendStart(Clock::time_point deadline);

  std::string m_path;
  HelperTimings m_timings;
  HelperProcess m_process;
  HelperClient m_client;
  RestartPolicy m_restart;
  HelperStart m_start;
  StaleWatch m_watch{"the port helper"};
  bool m_startOwed = false;  // a start request that did not reach the chip
  bool m_started;
  Burst m_burst{};
};

}  // namespace sensor
