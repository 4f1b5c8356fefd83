// The chart's arithmetic, apart from any drawing: the label font height, the
// temperature auto-range, tick values, the time base and its text, and the
// value-to-row mapping. Integer arithmetic is signed 32-bit and truncates toward zero.
#pragma once

#include <cstdint>
#include <string>

#include "platform/FixedText.h"

namespace chart {

struct TempRange {
  double min, max;
  bool operator==(const TempRange&) const = default;
};
constexpr TempRange kLowRange{40, 65};
constexpr TempRange kMiddleRange{45, 70};
constexpr TempRange kHighRange{50, 75};

inline int LabelFontHeight(int left) { return static_cast<int>(left * 0.425); }

// Three tests in order, a later one overriding an earlier one; from 50 to 55
// degrees inclusive the range stays as it was.
inline TempRange NextRange(double t, TempRange current) {
  if (t < 50) current = kMiddleRange;
  if (t < 45) current = kLowRange;
  if (t > 55) current = kHighRange;
  return current;
}

// The value of tick i (0 at the bottom, 5 at the top) of a scale.
inline int TickValue(int i, double max, double min) {
  return i * (static_cast<int>(max - min) / 5) + static_cast<int>(min);
}

// Whole seconds per grid column: ten samples a column, so interval / 100,
// formed without overflow for every int interval.
inline int TimeBaseSeconds(int intervalMs) {
  return static_cast<int>((static_cast<std::int64_t>(intervalMs) * 10) / 1000);
}

// The time base under the chart, such as " 10.0sec/div".
inline std::string TimeBaseText(int intervalMs) {
  return FixedText(static_cast<double>(TimeBaseSeconds(intervalMs)), 5, 1) + "sec/div";
}

// The row of value v on a scale from lo to hi over plotH rows above baseline.
inline int ValueToRow(double v, double lo, double hi, int baseline, int plotH) {
  const double scale = static_cast<double>(plotH) / (hi - lo);
  return static_cast<int>(static_cast<double>(baseline) - scale * (v - lo));
}

}  // namespace chart
