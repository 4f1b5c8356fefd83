#include "watch/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <cstdio>

namespace watch {

void Notifier::Show(int channel, const QString& summary, const QString& body, bool critical) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    WarnOnce(QStringLiteral("there is no session bus"));
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(critical ? 2 : 1));
  call << QStringLiteral("Hevik") << m_ids[static_cast<size_t>(channel)] << QStringLiteral("hevik") << summary << body
       << QStringList() << hints << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, channel](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isError())
      WarnOnce(reply.error().message());
    else
      m_ids[static_cast<size_t>(channel)] = reply.value();
    w->deleteLater();
  });
}

void Notifier::WarnOnce(const QString& why) {
  if (m_warned) return;
  m_warned = true;
  std::fprintf(stderr, "Hevik: no desktop notification service answers (%s); alarms are shown on stderr only.\n",
               qPrintable(why));
}

}  // namespace watch
