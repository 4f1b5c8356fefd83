// Unattended watching, opt in: each committed sample goes to the CSV log
// (--log) and through the alarm rule of its channel's band (--limits). On
// entering and on leaving an alarm: one line on stderr, a desktop
// notification, and with --on-alarm the given program, run without a shell
// and one run at a time (AlarmProgram.h), with the arguments: channel value
// low high enter|leave (an absent limit is an empty argument).
// With limits, the chip's source is watched too: while its readings are stale
// the channels are not judged and "source" is in alarm (its value and limits
// are empty arguments).
#pragma once

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chip/Channels.h"
#include "chip/Sample.h"
#include "watch/AlarmRule.h"
#include "watch/CsvLog.h"
#include "watch/Limits.h"

namespace watch {

class AlarmProgram;
class Notifier;

class Watcher {
 public:
  Watcher(std::unique_ptr<CsvLog> log, std::optional<Limits> limits, std::string onAlarm);
  ~Watcher();

  void OnCommittedSample(const sensor::Sample& sample);
  // A channel, or kSourceAlarm.
  bool InAlarm(int alarm) const {
    return alarm == kSourceAlarm ? m_sourceLost : m_rules[static_cast<size_t>(alarm)].InAlarm();
  }
  bool Watches() const { return m_limits.has_value(); }
  long long Committed() const { return m_committed; }
  const CsvLog* Log() const { return m_log.get(); }

 private:
  void Judge(const sensor::Sample& sample);
  void Announce(int channel, double value, bool entering);
  void AnnounceSource(bool lost);
  void Tell(int alarm, const std::string& line, const QString& summary, const QString& body, bool entering,
            std::vector<std::string> arguments);

  std::unique_ptr<CsvLog> m_log;
  std::optional<Limits> m_limits;
  std::unique_ptr<AlarmProgram> m_onAlarm;
  std::array<AlarmRule, sensor::kChannelCount> m_rules;
  std::unique_ptr<Notifier> m_notifier;
  bool m_sourceLost = false;
  double m_startSeconds;
  long long m_committed = 0;
};

}  // namespace watch
