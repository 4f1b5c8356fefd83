/*
 * Turns the limits file into one optional band per channel, giving up at the first thing it
 * refuses. ReadLimits loads the whole text and passes it line by line to TakeLine, which opens a
 * group or hands an entry to TakeEntry. Two things carry over between lines: the index of the
 * current group, and the line numbers in Seen that expose repeats. The helpers word their part of
 * an error, and ReadLimits puts the path in front, with the line where there is one.
 */
#include "watch/Limits.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/SmallFile.h"
#include "sensor/QuotedText.h"
#include "watch/IniLines.h"

namespace watch {

namespace {

int ChannelOf(const std::string& group) {
  for (int c = 0; c < sensor::kChannelCount; ++c)
    if (group == sensor::kChannels[c].key) return c;
  return -1;
}

// The file's text, or false with why there is none in the words of the
// messages. platform::ReadSmallFile never waits on a FIFO or a device.
bool LimitsText(const std::string& path, std::string& text, std::string& error) {
  platform::SmallFile file = platform::ReadSmallFile(path, kMaxLimitsBytes);
  if (!file.text)
    error = file.failure == platform::SmallFile::Failure::NotRegular ? "is not a regular file" : "cannot be read";
  else if (file.cut)
    error = "is larger than " + std::to_string(kMaxLimitsBytes / 1024) + " KiB";
  else
    text = std::move(*file.text);
  // Success is judged by error alone, so it has to come in empty.
  return error.empty();
}

// A limit as the messages show it: two decimals, as the readings have, or
// as many more as tell it apart from `other`.
std::string LimitText(double value, double other) {
  char text[64];
  // Adds decimals until the two texts differ: 1.002 against 1.001 is "1.00" for both at two
  // decimals, so the result is "1.002". The stop at 17 ends the loop when they never differ.
  for (int decimals = 2;; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    char theirs[64];
    std::snprintf(theirs, sizeof theirs, "%.*f", decimals, other);
    if (std::string_view(text) != theirs || decimals == 17) return text;
  }
}

std::optional<double> Number(const std::string& text, std::string& error) {
  bool ok = false;
  const double value = QString::fromStdString(text).toDouble(&ok);
  if (ok && std::isfinite(value)) return value;
  error = sensor::Quoted(text) + " is not a finite number";
  if (text.find(',') != std::string::npos) error += " (the decimal point is '.')";
  return std::nullopt;
}

// Where the file has put each channel's group and keys, by line.
struct Seen {
  // Lines count from 1, so 0 means not seen yet, here and for the keys.
  int group = 0;
  int low = 0, high = 0;
};

// One entry of the group of channel c; false with error when it is refused.
bool TakeEntry(const IniLine& line, int lineNo, int c, Seen& seen, Band& band, std::string& error) {
  const bool low = line.name == "low";
  const std::string group = std::string("[") + sensor::kChannels[c].key + "] ";
  if (!low && line.name != "high") {
    error = group + "unknown key " + sensor::Quoted(line.name) + " (the keys are low and high)";
    return false;
  }
  const std::string at = group + line.name + ": ";
  int& first = low ? seen.low : seen.high;
  if (first) {
    error = at + "given twice (first on line " + std::to_string(first) + ")";
    return false;
  }
  first = lineNo;
  std::string why;
  const std::optional<double> value = Number(line.value, why);
  if (!value) {
    error = at + why;
    return false;
  }
  (low ? band.low : band.high) = value;
  return true;
}

// The next group line; false with error when it is refused.
bool TakeGroup(const IniLine& line, int lineNo, std::array<Seen, sensor::kChannelCount>& seen, int& c,
               std::string& error) {
  c = ChannelOf(line.name);
  if (c < 0) {
    error = "unknown group " + sensor::Quoted(line.name) + " (the groups are vcore, vio, p5, p12 and temp)";
    return false;
  }
  int& first = seen[static_cast<size_t>(c)].group;
  if (first) {
    error = "the group [" + line.name + "] is given twice (first on line " + std::to_string(first) + ")";
    return false;
  }
  first = lineNo;
  return true;
}

bool TakeLine(std::string_view text, int lineNo, std::array<Seen, sensor::kChannelCount>& seen, int& c,
              Limits& limits, std::string& error) {
  const IniLine line = ScanIniLine(text);
  switch (line.kind) {
    case IniLine::Kind::Blank: return true;
    case IniLine::Kind::Bad:
      error = sensor::Quoted(text) + " is not a [group], a key=value or a comment";
      return false;
    case IniLine::Kind::Group:
      if (!TakeGroup(line, lineNo, seen, c, error)) return false;
      // The band must exist before any entry: TakeEntry is handed *limits[c] without a further
      // check.
      limits[static_cast<size_t>(c)] = Band{};
      return true;
    case IniLine::Kind::Entry:
      if (c < 0) {
        error = "the key " + sensor::Quoted(line.name) + " stands outside a group ([vcore], [vio], [p5], [p12], [temp])";
        return false;
      }
      return TakeEntry(line, lineNo, c, seen[static_cast<size_t>(c)], *limits[static_cast<size_t>(c)], error);
  }
  return false;
}

}  // namespace

std::optional<Limits> ReadLimits(const std::string& path, std::string& error) {
  std::string text;
  if (!LimitsText(path, text, error)) {
    error = path + ": " + error;
    return std::nullopt;
  }
  // A UTF-8 byte order mark would otherwise become part of the first line.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  Limits limits;
  std::array<Seen, sensor::kChannelCount> seen{};
  int c = -1;
  size_t start = 0;
  for (int lineNo = 1; start < text.size(); ++lineNo) {
    // Without a last line break, find gives npos and min makes it the text's size.
    // "[temp]\nhigh=80" has 14 characters: the lines span 0 to 6 and 7 to 14, then start is 15 and
    // the loop ends.
    const size_t end = std::min(text.find('\n', start), text.size());
    if (!TakeLine(std::string_view(text).substr(start, end - start), lineNo, seen, c, limits, error)) {
      error = path + ", line " + std::to_string(lineNo) + ": " + error;
      return std::nullopt;
    }
    start = end + 1;
  }
  // Low and high may come in either order, so they are compared only now; the line named is low's,
  // even if high came later. Equal limits pass.
  for (int ch = 0; ch < sensor::kChannelCount; ++ch) {
    std::optional<Band>& band = limits[static_cast<size_t>(ch)];
    if (band && !band->low && !band->high) band.reset();  // a group without keys watches nothing
    if (band && band->low && band->high && *band->low > *band->high) {
      error = path + ", line " + std::to_string(seen[static_cast<size_t>(ch)].low) + ": [" + sensor::kChannels[ch].key +
              "] low: " + LimitText(*band->low, *band->high) + " is above high " + LimitText(*band->high, *band->low);
      return std::nullopt;
    }
  }
  // A file without any band still yields a value, so a Watcher given it judges no channel but
  // still follows the source.
  return limits;
}

}  // namespace watch
