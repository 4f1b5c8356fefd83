// The dialog's one read of the chip: a burst from the port device, converted.
#include <algorithm>

#include "monitor/MonitorDlg.h"
#include "sensor/Sis5595.h"

void CMonitorDlg::ReadSensors() {
  const sensor::Readings r = sensor::Convert(sensor::ReadBurst(sensor::PortDevice()));
  std::copy(r.begin(), r.end(), m_dReading);
}
