// How long to wait before the next ssh session after one ended: 1 s after
// the first failure, doubling with each further one up to 30 s; a session
// that answered starts the series again.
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

 private:
  std::chrono::seconds m_next = kFirst;
};

}  // namespace sensor
