// The program's side of the port helper's protocol (privsep/PortsProtocol.h)
// on the helper's socket: its hello, and the two requests with their
// replies, each within a deadline. A byte that is left over before a request
// or after a reply fails the exchange: the replies have fixed lengths, so
// such a byte would shift every later one.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "sensor/ChipSource.h"
#include "sensor/ports/HelperStart.h"
#include "privsep/PortsProtocol.h"

namespace sensor {

class HelperClient {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Hello { Ready, Waiting, Failed };

  // exchange: how long one request and its reply may take, for messages.
  explicit HelperClient(std::chrono::milliseconds exchange) : m_exchange(exchange) {}

  // A newly started helper on fd, whose hello is awaited next; path names it
  // in messages.
  void Begin(int fd, const std::string& path);
  bool HelloPending() const { return m_helloPending; }
  // Reads the hello, or what more of it has come, until deadline. Ready and
  // Failed set result; Waiting means it has not come whole yet.
  Hello AwaitHello(Clock::time_point deadline, HelperStart& result);

  // The monitor's start write; false with why when the helper did not do it.
  bool RequestStart(Clock::time_point deadline, std::string& why);
  // One burst; false with why, and burst untouched, when none came.
  bool RequestBurst(Burst& burst, Clock::time_point deadline, std::string& why);

 private:
  bool Exchange(char request, unsigned char* reply, size_t size, Clock::time_point deadline, std::string& why);

  std::chrono::milliseconds m_exchange;
  int m_fd = -1;
  std::string m_path;
  bool m_helloPending = false;
  unsigned char m_hello[ports::kHelloSize] = {};
  size_t m_helloHave = 0;
};

}  // namespace sensor
