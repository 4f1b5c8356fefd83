// Desktop notifications through the freedesktop notification service on the
// session bus (org.freedesktop.Notifications.Notify), sent without waiting
// for the answer. An alarm's notification (a channel's, or the source's)
// replaces its previous one. Each alarm has at most one call on the bus: a
// newer notification while one is unanswered waits, taking the place of any
// older one waiting, and is sent when the call is answered, fails or times
// out (kCallTimeout). With no service on the bus, or one that does not
// answer, one line on stderr, once; everything else goes on.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <optional>

#include "watch/AlarmRule.h"

namespace watch {

class Notifier : public QObject {
 public:
  static constexpr int kCallTimeoutMs = 5000;

  explicit Notifier(int callTimeoutMs = kCallTimeoutMs) : m_callTimeoutMs(callTimeoutMs) {}

  // alarm: a channel or kSourceAlarm.
  void Show(int alarm, const QString& summary, const QString& body, bool critical);

 private:
  struct Note {
    QString summary, body;
    bool critical;
  };
  struct Slot {
    uint id = 0;  // the service's id of the alarm's notification, 0 before the first
    bool calling = false;
    std::optional<Note> waiting;
  };

  void Send(int alarm, const Note& note);
  void Answered(int alarm, bool failed, uint id, const QString& why);
  void WarnOnce(const QString& why);

  int m_callTimeoutMs;
  std::array<Slot, kAlarmCount> m_slots{};
  bool m_warned = false;
};

}  // namespace watch
