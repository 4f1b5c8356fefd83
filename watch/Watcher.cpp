#include "watch/Watcher.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "watch/AlarmProgram.h"
#include "watch/Notifier.h"

namespace watch {

namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Six significant digits with a '.', whatever the locale: the alarm program
// and the stderr line read the same on every desktop.
std::string Number(std::optional<double> v) {
  if (!v) return {};
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, *v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

}  // namespace

Watcher::Watcher(std::unique_ptr<CsvLog> log, std::optional<Limits> limits, std::string onAlarm)
    : m_log(std::move(log)), m_limits(std::move(limits)),
      m_onAlarm(onAlarm.empty() ? nullptr : std::make_unique<AlarmProgram>(std::move(onAlarm))),
      m_startSeconds(SteadySeconds()) {}

Watcher::~Watcher() = default;

void Watcher::OnCommittedSample(const sensor::Sample& s) {
  ++m_committed;
  std::string alarms;
  for (int c = 0; c < sensor::kChannelCount; ++c) {
    const std::optional<Band>& band = m_limits ? (*m_limits)[static_cast<size_t>(c)] : std::nullopt;
    AlarmRule& rule = m_rules[static_cast<size_t>(c)];
    if (band) {
      switch (rule.Update(band->Outside(s.readings[static_cast<size_t>(c)]))) {
        case AlarmRule::Event::Enter: Announce(c, s.readings[static_cast<size_t>(c)], true); break;
        case AlarmRule::Event::Leave: Announce(c, s.readings[static_cast<size_t>(c)], false); break;
        case AlarmRule::Event::None: break;
      }
    }
    if (rule.InAlarm()) (alarms.empty() ? alarms : alarms += ';') += sensor::kChannels[c].key;
  }
  if (!m_log) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  const LogStamp when{now.tv_sec, static_cast<int>(now.tv_nsec / 1000000), local.tm_gmtoff,
                      SteadySeconds() - m_startSeconds};
  m_log->Write(when, s, alarms);
}

void Watcher::Announce(int channel, double value, bool entering) {
  const Band& band = *(*m_limits)[static_cast<size_t>(channel)];
  const char* key = sensor::kChannels[channel].key;
  const std::string v = Number(value), low = Number(band.low), high = Number(band.high);
  const std::string range = "[" + (low.empty() ? std::string("-") : low) + ", " + (high.empty() ? std::string("-") : high) + "]";
  std::fprintf(stderr, "Hevik: %s %s its band %s at %s\n", key, entering ? "left" : "is back in", range.c_str(),
               v.c_str());
  if (!m_notifier) m_notifier = std::make_unique<Notifier>();
  m_notifier->Show(channel,
                   QString::fromUtf8(entering ? "Hevik: %1 out of range" : "Hevik: %1 back in range").arg(QString::fromUtf8(key)),
                   QString::fromStdString(v + " (band " + range + ")"), entering);
  if (m_onAlarm) m_onAlarm->Run(channel, {key, v, low, high, entering ? "enter" : "leave"});
}

}  // namespace watch
