// The dialog's one read of the chip: a burst from the chip's source, converted.
// While the source serves stale values the caption says so.
#include <algorithm>
#include <string>

#include "monitor/MonitorDlg.h"
#include "sensor/Sis5595.h"

void CMonitorDlg::ReadSensors() {
  sensor::ChipSource& chip = sensor::Chip();
  m_lastBurst = chip.Read();
  const sensor::Readings r = sensor::Convert(m_lastBurst);
  std::copy(r.begin(), r.end(), m_dReading);
  if (chip.Stale() != m_bStale) ShowStale(chip.Stale());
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
