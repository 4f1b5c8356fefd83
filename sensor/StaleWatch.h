// Readings that could not be refreshed.
//
// Provides: StaleWatch, kept by a chip source that holds on to its last good
// counts when the chip cannot be read (a driver file gone or garbled, a port
// helper that died). It says so on stderr once when the readings turn stale
// and once when they are fresh again, never once per read.
#pragma once

#include <string>

namespace sensor {

class StaleWatch {
 public:
  // source names what is read, for the two lines: "the sis5595 driver".
  explicit StaleWatch(std::string source) : m_source(std::move(source)) {}

  void Fail(const std::string& why);
  void Succeed();
  bool Stale() const { return m_stale; }

 private:
  std::string m_source;
  bool m_stale = false;
};

}  // namespace sensor
