/*
 * Holds one flag and prints only when it flips.
 */
#include "sensor/StaleWatch.h"

#include <cstdio>

namespace sensor {

void StaleWatch::Fail(const std::string& why) {
  // Later failures stop here, so only the first one's reason is printed.
  if (m_stale) return;
  m_stale = true;
  std::fprintf(stderr, "Hevik: cannot read %s (%s); the last good readings stay on screen, marked stale.\n",
               m_source.c_str(), why.c_str());
}

void StaleWatch::Succeed() {
  if (!m_stale) return;
  m_stale = false;
  std::fprintf(stderr, "Hevik: %s reads again; the readings are fresh.\n", m_source.c_str());
}

}  // namespace sensor
