/*
 * Takes each committed sample through the alarm rules first and into the log second. Judge updates
 * the source's state and the channels' rules, and only a change of state goes on, through Announce
 * or AnnounceSource, to Tell. Without limits nothing is judged, so the log's alarms field stays
 * empty.
 */
#include "watch/Watcher.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "platform/SteadyClock.h"
#include "watch/AlarmProgram.h"
#include "watch/Notifier.h"

namespace watch {

namespace {

using platform::SteadySeconds;

// Six significant digits with a '.', whatever the locale: the alarm program
// and the stderr line read the same on every desktop.
std::string Number(std::optional<double> v) {
  if (!v) return {};
  char buf[32];
  // General format drops trailing zeros: 12.0 gives "12", and 1.2345678 gives "1.23457".
  const auto r = std::to_chars(buf, buf + sizeof buf, *v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

}  // namespace

Watcher::Watcher(std::unique_ptr<CsvLog> log, std::optional<Limits> limits, std::string onAlarm)
    : m_log(std::move(log)), m_limits(std::move(limits)),
      m_onAlarm(onAlarm.empty() ? nullptr : std::make_unique<AlarmProgram>(std::move(onAlarm))),
      m_startSeconds(SteadySeconds()) {}

// Defined here because the header only declares AlarmProgram and Notifier, and unique_ptr needs
// the whole types to delete them.
Watcher::~Watcher() = default;

void Watcher::OnCommittedSample(const sensor::Sample& s) {
  ++m_committed;
  // Judged before the alarms are listed, so the row already shows an alarm that this sample starts
  // or ends.
  if (m_limits) Judge(s);
  std::string alarms;
  for (int a = 0; a < kAlarmCount; ++a)
    if (InAlarm(a)) (alarms.empty() ? alarms : alarms += ';') += AlarmKey(a);
  if (!m_log) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // The calendar time can be set back or forward, so the elapsed time is taken from SteadySeconds
  // instead.
  const LogStamp when{now.tv_sec, static_cast<int>(now.tv_nsec / 1000000), local.tm_gmtoff,
                      SteadySeconds() - m_startSeconds};
  m_log->Write(when, s, alarms);
}

// Stale readings are the last good ones again: they say nothing about the
// channels, whose alarms stay as they were; the source itself is in alarm
// while they last.
void Watcher::Judge(const sensor::Sample& s) {
  if (s.stale != m_sourceLost) {
    m_sourceLost = s.stale;
    AnnounceSource(s.stale);
  }
  // The rules are not updated, so a count towards leaving is kept: after two samples inside, a
  // stale one changes nothing and the next inside one ends the alarm.
  if (s.stale) return;
  for (int c = 0; c < sensor::kChannelCount; ++c) {
    const std::optional<Band>& band = (*m_limits)[static_cast<size_t>(c)];
    if (!band) continue;
    const double value = s.readings[static_cast<size_t>(c)];
    switch (m_rules[static_cast<size_t>(c)].Update(band->Outside(value))) {
      case AlarmRule::Event::Enter: Announce(c, value, true); break;
      case AlarmRule::Event::Leave: Announce(c, value, false); break;
      case AlarmRule::Event::None: break;
    }
  }
}

void Watcher::Announce(int channel, double value, bool entering) {
  // Judge calls this only for a channel that has a band, so both dereferences hold.
  const Band& band = *(*m_limits)[static_cast<size_t>(channel)];
  const char* key = sensor::kChannels[channel].key;
  const std::string v = Number(value), low = Number(band.low), high = Number(band.high);
  // An absent limit is "-" in the text but stays empty in the arguments: with only high=80 the
  // range reads "[-, 80]".
  const std::string range = "[" + (low.empty() ? std::string("-") : low) + ", " + (high.empty() ? std::string("-") : high) + "]";
  Tell(channel, std::string(key) + (entering ? " left" : " is back in") + " its band " + range + " at " + v,
       QString::fromUtf8(entering ? "Hevik: %1 out of range" : "Hevik: %1 back in range").arg(QString::fromUtf8(key)),
       QString::fromStdString(v + " (band " + range + ")"), entering, {key, v, low, high, entering ? "enter" : "leave"});
}

void Watcher::AnnounceSource(bool lost) {
  Tell(kSourceAlarm,
       lost ? "source lost: the chip cannot be read; the readings shown are its last good ones"
            : "source back: the chip is read again",
       QString::fromUtf8(lost ? "Hevik: the chip cannot be read" : "Hevik: the chip is read again"),
       QString::fromUtf8(lost ? "The readings shown are its last good ones." : "The readings are fresh."), lost,
       {AlarmKey(kSourceAlarm), "", "", "", lost ? "enter" : "leave"});
}

// An alarm's change, told the three ways: stderr, a notification, and the
// alarm program with its arguments.
void Watcher::Tell(int alarm, const std::string& line, const QString& summary, const QString& body, bool entering,
                   std::vector<std::string> arguments) {
  std::fprintf(stderr, "Hevik: %s\n", line.c_str());
  // Created at the first change of an alarm; a run without one never makes a Notifier.
  if (!m_notifier) m_notifier = std::make_unique<Notifier>();
  m_notifier->Show(alarm, summary, body, entering);
  if (m_onAlarm) m_onAlarm->Run(alarm, std::move(arguments));
}

}  // namespace watch
