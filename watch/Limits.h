// The limits file of --limits: a small INI file (IniLines.h), one group per
// channel ([vcore], [vio], [p5], [p12], [temp]) with low= and/or high=, finite
// numbers with '.' as the decimal point, low not above high. Refused, with
// the file and the line: a line that is neither, a group or key given twice,
// a key outside a group, an unknown group or key, a bad number. The file must
// be a regular file of at most kMaxLimitsBytes; it is opened without waiting
// (a FIFO is refused, not waited on).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "chip/Channels.h"
#include "watch/AlarmRule.h"

namespace watch {

using Limits = std::array<std::optional<Band>, sensor::kChannelCount>;

constexpr size_t kMaxLimitsBytes = 64 * 1024;

// The bands, or nothing with error saying what is wrong: the file, the line,
// the group and the key, with a value echoed cut short.
std::optional<Limits> ReadLimits(const std::string& path, std::string& error);

}  // namespace watch
