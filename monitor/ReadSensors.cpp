// The dialog's one read of the chip: a sample from the chip's source. While
// the source serves stale values the caption says so.
#include <algorithm>
#include <string>

#include "monitor/MonitorDlg.h"
#include "sensor/ChipSource.h"

void CMonitorDlg::ReadSensors() {
  m_lastSample = sensor::ReadSample(sensor::Chip());
  std::copy(m_lastSample.readings.begin(), m_lastSample.readings.end(), m_dReading);
  if (m_lastSample.stale != m_bStale) ShowStale(m_lastSample.stale);
}

void CMonitorDlg::ShowStale(bool stale) {
  m_bStale = stale;
  std::string caption = GetWindowText().str();
  const std::string marker = kStaleMarker;
  if (stale)
    caption += marker;
  else if (caption.size() >= marker.size() && caption.compare(caption.size() - marker.size(), marker.size(), marker) == 0)
    caption.erase(caption.size() - marker.size());
  SetWindowText(caption.c_str());
}
