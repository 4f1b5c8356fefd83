/*
 * Sends notifications as asynchronous D-Bus calls, with one slot of state per alarm. Show either
 * passes a note to Send or leaves it waiting in the slot; when the call finishes, the event loop
 * leads to Answered, which frees the slot and sends the waiting note.
 */
#include "watch/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <cstdio>

namespace watch {

void Notifier::Show(int alarm, const QString& summary, const QString& body, bool critical) {
  Slot& slot = m_slots[static_cast<size_t>(alarm)];
  Note note{summary, body, critical};
  if (slot.calling)
    slot.waiting = std::move(note);
  else
    Send(alarm, note);
}

void Notifier::Send(int alarm, const Note& note) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    WarnOnce(QStringLiteral("there is no session bus"));
    return;
  }
  Slot& slot = m_slots[static_cast<size_t>(alarm)];
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  // The urgency hint has to be a D-Bus byte, hence uchar; a plain int would travel as a 32-bit
  // number.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(note.critical ? 2 : 1));
  // slot.id names the notification to replace. A failed call leaves the last id in place, so a
  // later note can still replace that one.
  call << QStringLiteral("Hevik") << slot.id << QStringLiteral("hevik") << note.summary << note.body << QStringList()
       << hints << -1;
  slot.calling = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, m_callTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, alarm](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<uint> reply = *w;
    // Deleted later because w is still emitting its signal.
    w->deleteLater();
    if (reply.isError())
      Answered(alarm, true, 0, reply.error().message());
    else
      Answered(alarm, false, reply.value(), {});
  });
}

void Notifier::Answered(int alarm, bool failed, uint id, const QString& why) {
  Slot& slot = m_slots[static_cast<size_t>(alarm)];
  slot.calling = false;
  if (failed)
    WarnOnce(why);
  else
    slot.id = id;
  if (!slot.waiting) return;
  const Note next = std::move(*slot.waiting);
  // Emptied before Send, or the next answer would send the same note again.
  slot.waiting.reset();
  Send(alarm, next);
}

void Notifier::WarnOnce(const QString& why) {
  if (m_warned) return;
  m_warned = true;
  std::fprintf(stderr, "Hevik: no desktop notification service answers (%s); alarms are shown on stderr only.\n",
               qPrintable(why));
}

}  // namespace watch
