// When a channel is in alarm: it enters at the first committed sample outside
// its band and leaves after three samples in a row inside it, so that a
// reading sitting on a limit cannot flap.
#pragma once

#include <optional>

#include "chip/Channels.h"

namespace watch {

// What can be in alarm: the five channels, then the chip's source itself,
// which is in alarm while its readings are stale ("source lost").
constexpr int kSourceAlarm = sensor::kChannelCount;
constexpr int kAlarmCount = sensor::kChannelCount + 1;
// The name of an alarm for stderr, notifications, the alarm program and the log.
inline const char* AlarmKey(int alarm) { return alarm == kSourceAlarm ? "source" : sensor::kChannels[alarm].key; }

// A channel's band; either limit may be absent. A reading on a limit is inside.
struct Band {
  std::optional<double> low, high;
  bool Outside(double value) const { return (low && value < *low) || (high && value > *high); }
};

class AlarmRule {
 public:
  static constexpr int kSamplesToLeave = 3;
  enum class Event { None, Enter, Leave };

  Event Update(bool outside) {
    if (!m_inAlarm) {
      if (!outside) return Event::None;
      m_inAlarm = true;
      m_insideStreak = 0;
      return Event::Enter;
    }
    m_insideStreak = outside ? 0 : m_insideStreak + 1;
    if (m_insideStreak < kSamplesToLeave) return Event::None;
    m_inAlarm = false;
    return Event::Leave;
  }
  bool InAlarm() const { return m_inAlarm; }

 private:
  bool m_inAlarm = false;
  int m_insideStreak = 0;
};

}  // namespace watch
