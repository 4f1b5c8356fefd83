// Desktop notifications through the freedesktop notification service on the
// session bus (org.freedesktop.Notifications.Notify), sent without waiting
// for the answer. A channel's notification replaces its previous one. With
// no service on the bus, one line on stderr, once; everything else goes on.
#pragma once

#include <QObject>
#include <QString>
#include <array>

#include "watch/AlarmRule.h"

namespace watch {

class Notifier : public QObject {
 public:
  void Show(int channel, const QString& summary, const QString& body, bool critical);

 private:
  void WarnOnce(const QString& why);

  std::array<uint, kAlarmCount> m_ids{};  // the five channels and the source
  bool m_warned = false;
};

}  // namespace watch
