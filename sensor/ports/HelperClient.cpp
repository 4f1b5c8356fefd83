#include "sensor/ports/HelperClient.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <poll.h>
#include <sys/socket.h>

#include "privsep/Privileges.h"
#include "sensor/ports/ErrorText.h"

namespace sensor {

namespace {

using Clock = HelperClient::Clock;

// Milliseconds left until deadline, rounded up so that a poll does not wake
// just before it and spin; 0 once it has passed.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

enum class Received { Done, Timeout, Closed, Error };

// Reads into buf[have..size) until it is full, the stream ends, or deadline.
Received ReceiveUntil(int fd, unsigned char* buf, size_t size, size_t& have, Clock::time_point deadline,
                      int& error) {
  while (have < size) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      error = errno;
      return Received::Error;
    }
    if (ready == 0) {
      if (Clock::now() >= deadline) return Received::Timeout;
      continue;
    }
    const ssize_t n = recv(fd, buf + have, size - have, MSG_DONTWAIT);
    if (n > 0) {
      have += static_cast<size_t>(n);
    } else if (n == 0) {
      return Received::Closed;
    } else if (errno != EINTR && errno != EAGAIN) {
      error = errno;
      return Received::Error;
    }
  }
  return Received::Done;
}

using Outcome = HelperStart::Outcome;

Outcome OutcomeOf(char stage) {
  switch (stage) {
    case privilege::kStagePorts: return Outcome::NoPortRight;
    case privilege::kStageDriverModule:
    case privilege::kStageDriverDevice:
    case privilege::kStageChipLock:
    case privilege::kStageChipHeld: return Outcome::ChipInUse;
    default: return Outcome::NotLockedDown;
  }
}

// Whether a byte waits on fd now. A socket that has failed holds none; the
// exchange's own send or receive then says how it failed.
bool BytePending(int fd) {
  unsigned char byte;
  ssize_t n;
  while ((n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK)) < 0 && errno == EINTR) {
  }
  return n == 1;
}

std::string Describe(const ports::Hello& hello, const std::string& path) {
  const std::string helper = "the port helper " + path;
  if (hello.error == 0 && hello.stage == privilege::kStageDriverModule)
    return helper + " found the kernel's sis5595 driver loaded, which owns the chip";
  if (hello.error == 0 && hello.stage == privilege::kStageDriverDevice)
    return helper + " found the hwmon device of the kernel's sis5595 driver, which owns the chip";
  if (hello.stage == privilege::kStageChipHeld && hello.error <= 0)
    return helper + " found another port helper reading the chip";
  if (hello.stage == privilege::kStageChipHeld)
    return helper + " found another port helper, pid " + std::to_string(hello.error) + ", reading the chip";
  if (hello.stage == privilege::kStagePorts) {
    if (hello.error == ENOSYS) return helper + " has no port access in this build (it needs an x86 processor)";
    std::string text = helper + " was refused I/O ports 0x295-0x296: " + ErrorText(hello.error);
    if (hello.error == EPERM) text += " (it lacks the cap_sys_rawio capability, or the kernel is locked down)";
    return text;
  }
  return helper + " " + DropFailureText(hello.stage, hello.error);
}

}  // namespace

void HelperClient::Begin(int fd, const std::string& path) {
  m_fd = fd;
  m_path = path;
  m_helloPending = true;
  m_helloHave = 0;
}

HelperClient::Hello HelperClient::AwaitHello(Clock::time_point deadline, HelperStart& result) {
  int error = 0;
  switch (ReceiveUntil(m_fd, m_hello, sizeof m_hello, m_helloHave, deadline, error)) {
    case Received::Timeout: return Hello::Waiting;
    case Received::Closed:
      result = {HelperStart::Outcome::Failed, privilege::kStageNone, 0,
                "the port helper " + m_path + " ended without saying it was ready"};
      return Hello::Failed;
    case Received::Error:
      result = {HelperStart::Outcome::Failed, privilege::kStageNone, error,
                "cannot hear from the port helper " + m_path + ": " + ErrorText(error)};
      return Hello::Failed;
    case Received::Done: break;
  }
  m_helloPending = false;
  const ports::Hello hello = ports::DecodeHello(m_hello);
  if (hello.kind == ports::kReady && hello.stage == privilege::kStageNone && hello.error == 0) {
    result = {HelperStart::Outcome::Ready, privilege::kStageNone, 0, {}};
    return Hello::Ready;
  }
  if (hello.kind == ports::kRefused) {
    result = {OutcomeOf(hello.stage), hello.stage, hello.error, Describe(hello, m_path)};
    return Hello::Failed;
  }
  result = {HelperStart::Outcome::Failed, privilege::kStageNone, 0,
            "the port helper " + m_path + " sent a hello this program does not know"};
  return Hello::Failed;
}

// Each reply has a fixed length, so a byte left over (before a request or
// after its reply) means that the two sides no longer agree where a reply
// starts: every later reply would be read shifted. That is a failure of the
// helper, never a reading.
bool HelperClient::Exchange(char request, unsigned char* reply, size_t size, Clock::time_point deadline,
                            std::string& why) {
  if (BytePending(m_fd)) {
    why = "it sent bytes that answer no request";
    return false;
  }
  for (;;) {
    // MSG_NOSIGNAL: a helper that has gone makes send fail with EPIPE, and
    // raises no SIGPIPE in this process.
    const ssize_t n = send(m_fd, &request, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    why = "cannot send it a request: " + ErrorText(n < 0 ? errno : EIO);
    return false;
  }
  size_t have = 0;
  int error = 0;
  switch (ReceiveUntil(m_fd, reply, size, have, deadline, error)) {
    case Received::Done:
      if (!BytePending(m_fd)) return true;
      why = "it answered with more than the " + std::to_string(size) + " bytes of its reply";
      return false;
    case Received::Timeout:
      why = "it did not answer within " + std::to_string(m_exchange.count()) + " ms";
      return false;
    case Received::Closed: why = "it closed its connection"; return false;
    case Received::Error: why = "cannot read its answer: " + ErrorText(error); return false;
  }
  return false;
}

bool HelperClient::RequestStart(Clock::time_point deadline, std::string& why) {
  unsigned char reply = 0;
  if (!Exchange(ports::kStartRequest, &reply, 1, deadline, why)) return false;
  if (reply == static_cast<unsigned char>(ports::kStartReply)) return true;
  why = "it answered the start write with an unknown byte";
  return false;
}

bool HelperClient::RequestBurst(Burst& burst, Clock::time_point deadline, std::string& why) {
  unsigned char bytes[ports::kBurstReplySize];
  if (!Exchange(ports::kBurstRequest, bytes, sizeof bytes, deadline, why)) return false;
  std::copy(std::begin(bytes), std::end(bytes), burst.begin());
  return true;
}

}  // namespace sensor
