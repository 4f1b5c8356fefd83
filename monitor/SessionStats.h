// The session's figures of each reading: its lowest, highest and mean value
// and the number of samples they cover, since the start or the last reset,
// over the committed samples that the chart and the log see. A stale sample
// repeats the last good readings and counts nothing; the time the source was
// stale is kept instead, from the first stale sample of a spell to the next
// fresh one. Times are seconds of a steady clock that the caller reads, so
// the figures can be checked against a clock of a test's choosing.
//
// FormatStatsReport gives the figures as --stats prints them, one line per
// channel and one for the stale time, with the C locale's numbers whatever
// the process's locale says.
#pragma once

#include <array>
#include <string>

#include "chip/Channels.h"
#include "chip/Sample.h"

struct ChannelStats {
  double min = 0;
  double max = 0;
  double sum = 0;
  long long count = 0;
  double Mean() const { return count ? sum / static_cast<double>(count) : 0; }
};

class SessionStats {
 public:
  explicit SessionStats(double now) : m_start(now) {}

  void Add(const sensor::Sample& sample, double now);
  // Forgets everything: the figures start again from now.
  void Reset(double now);

  const ChannelStats& Channel(int channel) const { return m_channels[static_cast<size_t>(channel)]; }
  long long StaleSamples() const { return m_staleSamples; }
  // Seconds the source has been stale since the start or reset, the present
  // spell counted up to now.
  double StaleSeconds(double now) const { return m_staleSeconds + (m_inStaleSpell ? now - m_spellStart : 0); }
  double Seconds(double now) const { return now - m_start; }

 private:
  std::array<ChannelStats, sensor::kChannelCount> m_channels{};
  double m_start;
  long long m_staleSamples = 0;
  double m_staleSeconds = 0;
  bool m_inStaleSpell = false;
  double m_spellStart = 0;
};

// A number with two decimals, '.' as its point; "-" for a channel without a
// fresh sample.
std::string FormatFigure(const ChannelStats& c, double value);
// The lines --stats prints:
//   Vcore  min 1.98 V  max 2.03 V  mean 2.00 V  (3600 samples)
//   ...
//   stale  12.0 s of 3600.0 s  (12 samples)
std::string FormatStatsReport(const SessionStats& stats, double now);
