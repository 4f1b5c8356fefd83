/*
 * Keeps running totals instead of samples, so memory stays constant however long the session
 * lasts. Add takes a sample either into the channels' figures or into the stale time, and
 * FormatStatsReport turns the result into text. The now values given to Add, Reset and the queries
 * must come from one clock, since only their differences are used.
 */
#include "monitor/SessionStats.h"

#include <algorithm>

#include "monitor/Channels.h"
#include "platform/FixedText.h"

void SessionStats::Add(const sensor::Sample& sample, double now) {
  if (sample.stale) {
    ++m_staleSamples;
    // Only the first stale sample of a spell sets its start: stale at 10 and 11 s, then fresh at
    // 12 s, adds 2 s.
    if (!m_inStaleSpell) m_spellStart = now;
    m_inStaleSpell = true;
    return;
  }
  if (m_inStaleSpell) m_staleSeconds += now - m_spellStart;
  m_inStaleSpell = false;
  for (int ch = 0; ch < sensor::kChannelCount; ++ch) {
    ChannelStats& c = m_channels[static_cast<size_t>(ch)];
    const double v = sample.readings[static_cast<size_t>(ch)];
    // The first sample replaces the zero default, which would otherwise remain the minimum of
    // positive readings.
    c.min = c.count ? std::min(c.min, v) : v;
    c.max = c.count ? std::max(c.max, v) : v;
    c.sum += v;
    ++c.count;
  }
}

// A spell that is on at the reset goes on being counted from the reset.
void SessionStats::Reset(double now) {
  m_channels = {};
  m_start = now;
  m_staleSamples = 0;
  m_staleSeconds = 0;
  m_spellStart = now;
}

namespace {
std::string Fixed(double value, int decimals) { return FixedText(value, 0, decimals); }
}  // namespace

std::string FormatFigure(const ChannelStats& c, double value) { return c.count ? Fixed(value, 2) : "-"; }

std::string FormatStatsReport(const SessionStats& stats, double now) {
  std::string out;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelStats& c = stats.Channel(ch);
    const std::string unit = std::string(" ") + sensor::kChannels[ch].unit;
    out += std::string(kChannelRows[ch].caption) + "  min " + FormatFigure(c, c.min) + unit + "  max " +
           FormatFigure(c, c.max) + unit + "  mean " + FormatFigure(c, c.Mean()) + unit + "  (" +
           std::to_string(c.count) + " samples)\n";
  }
  out += "stale  " + Fixed(stats.StaleSeconds(now), 1) + " s of " + Fixed(stats.Seconds(now), 1) + " s  (" +
         std::to_string(stats.StaleSamples()) + " samples)\n";
  return out;
}
