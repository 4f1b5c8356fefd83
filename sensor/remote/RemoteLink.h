// The ssh session that carries the remote reader, run on its own thread so
// that no call of the window's thread ever waits on the network.
//
// Provides: RemoteLink, which starts ssh (from PATH, with an argument
// vector, in a new session so that it has no terminal to prompt on), sends
// the reader's script, asks for a reading once a second with at most one
// request outstanding, and keeps the newest answer and when it came. When
// ssh ends it says so on stderr (once for each kind of failure: ssh's last
// stderr line, or its exit status; again after a session that served for
// 30 s) and starts a new session after ReconnectDelay's wait, which starts
// afresh after any session that delivered a reading. A first session that
// ends before it answered ends the link: the start is refused instead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sensor/remote/RemoteReader.h"

namespace sensor {

class RemoteLink {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kRequestPeriod{1};

  struct State {
    std::optional<Burst> counts;  // the newest good reading
    Clock::time_point countsAt{};  // when it came
    RemoteAnswer lastAnswer;      // the newest answer, good or not
    std::string linkProblem;      // why no session runs now; empty while one does
    bool answered = false;        // some session has answered
    bool ended = false;           // the first session failed: no more tries
    std::string sshLastLine;      // the first session's failure: ssh's last stderr line
    std::string sshEnd;           // and how ssh ended
  };

  RemoteLink(std::vector<std::string> argv, std::string host);
  ~RemoteLink();
  RemoteLink(const RemoteLink&) = delete;
  RemoteLink& operator=(const RemoteLink&) = delete;

  State Snapshot() const;
  // Waits until the first answer or the end of the first session, at most
  // timeout, and returns the state then.
  State AwaitFirstAnswer(std::chrono::milliseconds timeout) const;

 private:
  struct SessionEnd {
    std::string lastLine;  // ssh's last stderr line
    std::string how;       // "ssh exited with status 255", "cannot start ssh: ..."
    bool delivered = false;  // the session gave a good reading
    bool served = false;     // the session gave good readings for a while
  };

  void Run();
  SessionEnd RunSession();
  RemoteAnswer::Kind OnLine(const std::string& line);  // the answer's kind, None when it is none
  bool Sleep(std::chrono::milliseconds d);  // false when stopping

  std::vector<std::string> m_argv;
  std::string m_host;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  State m_state;
  bool m_stopping = false;
  int m_wake[2] = {-1, -1};  // written to stop a running session
  std::thread m_thread;
};

}  // namespace sensor
