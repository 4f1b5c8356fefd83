// How long to wait before the next ssh session after one ended: 1 s after
// a session that delivered fresh readings, however short it was, so that a
// far side that is back is read again within a second or so of the next
// try; doubling after each attempt that failed to connect or delivered
// nothing, up to 30 s, so that a far side that is down is not hammered.
#pragma once

#include <algorithm>
#include <chrono>

namespace sensor {

class ReconnectDelay {
 public:
  static constexpr std::chrono::seconds kFirst{1};
  static constexpr std::chrono::seconds kLongest{30};

  // The wait before the next try; each call doubles the one after it.
  std::chrono::seconds Next() {
    const std::chrono::seconds now = m_next;
    m_next = std::min(m_next * 2, kLongest);
    return now;
  }
  void Reset() { m_next = kFirst; }
  // The wait after a session that ended, having delivered readings or not.
  std::chrono::seconds After(bool deliveredReadings) {
    if (deliveredReadings) Reset();
    return Next();
  }

 private:
  std::chrono::seconds m_next = kFirst;
};

}  // namespace sensor
