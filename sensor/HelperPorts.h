// The chip's ports through the port helper, hevik-ports.
//
// Provides: HelperPortIo, a port device that starts the helper (the only
// program that holds the port right) and turns the chip's port traffic into
// the helper's two requests; HelperStart, how the first start went, so that
// the caller can refuse with the right text; DefaultHelperPath, where the
// helper is looked for.
//
// HelperPortIo understands exactly the traffic of Sis5595.cpp: 0x40 to port
// 0x295 then 0x01 to port 0x296 is the start write; 0x60 to port 0x295 is a
// burst, fetched from the helper at once; reads of port 0x296 then serve its
// ten bytes in order, the index stepping after each read as on the chip. Any
// other write is ignored and any other read answers 0xFF.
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

#include "helper/PortsProtocol.h"
#include "sensor/PortIo.h"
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
  char stage = '-';     // the set-up stage that failed (ports::Stage), when refused
  int error = 0;        // the errno of the failure, when there is one
  std::string problem;  // one line saying what went wrong; empty when ready

  bool Ready() const { return outcome == Outcome::Ready; }
};

struct HelperTimings {
  std::chrono::milliseconds exchange{50};   // one request and its reply
  std::chrono::milliseconds hello{2000};    // from start to the helper's hello
  std::chrono::milliseconds restart{1000};  // from a failure to the next start
};

class HelperPortIo : public PortIo {
 public:
  // Starts the helper at helperPath and waits (at most timings.hello) for its
  // hello; StartResult() tells how that went.
  explicit HelperPortIo(std::string helperPath, HelperTimings timings = {});
  ~HelperPortIo() override;
  HelperPortIo(const HelperPortIo&) = delete;
  HelperPortIo& operator=(const HelperPortIo&) = delete;

  const HelperStart& StartResult() const { return m_start; }
  const std::string& HelperPath() const { return m_path; }

  void Out8(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t In8(std::uint16_t port) override;
  bool Stale() const override { return m_watch.Stale(); }

  // The running helper's process id, or -1 (for tests).
  pid_t HelperPidForTest() const { return m_pid; }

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
  std::array<std::uint8_t, kBurstLength> m_burst{};
  std::uint8_t m_index = 0;
};

// <directory of exePath>/hevik-ports when that file exists (the build tree),
// else the installed helper under HEVIK_LIBEXECDIR.
std::string DefaultHelperPath(const std::string& exePath);

}  // namespace sensor
