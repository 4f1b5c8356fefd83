// The limits file of --limits: INI, read with Qt's own reader (QSettings),
// one group per channel ([vcore], [vio], [p5], [p12], [temp]) with low= and/or
// high=, finite numbers, low not above high.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "sensor/Channels.h"
#include "watch/AlarmRule.h"

namespace watch {

using Limits = std::array<std::optional<Band>, sensor::kChannelCount>;

// The bands, or nothing with error saying what is wrong: the file, the
// group and the key.
std::optional<Limits> ReadLimits(const std::string& path, std::string& error);

}  // namespace watch
