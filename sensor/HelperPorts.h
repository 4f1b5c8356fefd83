// The chip's ports through the port helper, hevik-ports.
//
// Provides: HelperChip, a chip source that starts the helper (the only
// program that holds the port right) and asks it for the chip's start and
// its bursts; HelperStart, how the first start went, so that the caller can
// refuse with the right text; DefaultHelperPath, where the helper is looked
// for.
//
// The start is the helper's start request, then AwaitFirstMeasurements, as
// on the ports; a start request that did not get through goes before the
// next burst.
//
// Every exchange with the helper is bounded (50 ms by default). When the
// helper ends, fails or does not answer in time it is killed and reaped, the
// last good burst is served and the device reports itself stale (StaleWatch,
// once on stderr); a new helper is started no sooner than the restart
// interval (a second by default) after the failure, so at most one a second.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "sensor/PortsProtocol.h"
#include "sensor/ChipSource.h"
#include "sensor/StaleWatch.h"

namespace sensor {

struct HelperStart {
  enum class Outcome {
    Ready,          // the helper holds the ports and is locked down
    Missing,        // no file at the helper's path
    NoPortRight,    // the helper was refused the ports (it lacks cap_sys_rawio,
                    // the kernel is locked down, or it is no x86 build: ENOSYS)
    NotLockedDown,  // the helper could not give up a privilege or enter seccomp
    Failed,         // it could not be started, or it ended or stayed silent
                    // instead of saying it was ready
  };
  Outcome outcome = Outcome::Failed;
  char stage = '-';     // the set-up stage that failed (privilege::Stage), when refused
  int error = 0;        // the errno of the failure, when there is one
  std::string problem;  // one line saying what went wrong; empty when ready

  bool Ready() const { return outcome == Outcome::Ready; }
};

struct HelperTimings {
  std::chrono::milliseconds exchange{50};   // one request and its reply
  std::chrono::milliseconds hello{2000};    // from start to the helper's hello
  std::chrono::milliseconds restart{1000};  // from a failure to the next start
};

class HelperChip : public ChipSource {
 public:
  // Starts the helper at helperPath and waits (at most timings.hello) for its
  // hello; StartResult() tells how that went.
  explicit HelperChip(std::string helperPath, HelperTimings timings = {}, Monitor monitor = Monitor::Stopped);
  ~HelperChip() override;
  HelperChip(const HelperChip&) = delete;
  HelperChip& operator=(const HelperChip&) = delete;

  const HelperStart& StartResult() const { return m_start; }
  const std::string& HelperPath() const { return m_path; }

  bool Started() const override { return m_started; }
  bool Stale() const override { return m_watch.Stale(); }
  const char* Name() const override { return "port"; }

  // The running helper's process id, or -1 (for tests).
  pid_t HelperPidForTest() const { return m_pid; }

 protected:
  void Start() override;
  Burst ReadBurst() override;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Hello { Ready, Waiting, Failed };

  bool Spawn(HelperStart& result);
  Hello AwaitHello(Clock::time_point deadline, HelperStart& result);
  bool Connect(Clock::time_point deadline, std::string& why);
  bool Exchange(char request, unsigned char* reply, size_t size, Clock::time_point deadline, std::string& why);
  std::string Stop();
  void Lose(const std::string& why);
  void StartMonitor();
  void FetchBurst();

  std::string m_path;
  HelperTimings m_timings;
  HelperStart m_start;
  StaleWatch m_watch{"the port helper"};
  int m_fd = -1;
  pid_t m_pid = -1;
  bool m_helloPending = false;
  unsigned char m_hello[ports::kHelloSize] = {};
  size_t m_helloHave = 0;
  Clock::time_point m_spawnedAt{};
  Clock::time_point m_failedAt{};
  bool m_startOwed = false;  // a start write that did not reach the chip
  bool m_started;
  Burst m_burst{};
};

// <directory of exePath>/hevik-ports when that file exists (the build tree),
// else the installed helper under HEVIK_LIBEXECDIR.
std::string DefaultHelperPath(const std::string& exePath);

}  // namespace sensor
