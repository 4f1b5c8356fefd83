/*
 * Starts the monitor, then waits, before PortChip counts as started.
 */
#include "sensor/PortChip.h"

#include "chip/Sis5595.h"

namespace sensor {

void PortChip::Start() {
  StartMonitorTraffic(m_io);
  AwaitFirstMeasurements();
  m_started = true;
}

}  // namespace sensor
