// What a reading panel shows, and where: the reading with two decimals in at
// least five characters between two blanks, centred on the panel with
// truncating division (a text wider than its panel overhangs both sides).
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/FixedText.h"
#include "platform/WinTypes.h"

inline void FormatPanelText(double reading, char* buffer, std::size_t size) {
  std::snprintf(buffer, size, " %s ", FixedText(reading, 5, 2).c_str());
}

inline CPoint PanelTextOrigin(CSize client, CSize extent) {
  return {(client.cx - extent.cx) / 2, (client.cy - extent.cy) / 2};
}
