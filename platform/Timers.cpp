#include "platform/Timers.h"

#include <algorithm>

namespace {
constexpr qint64 kNsPerMs = 1000000;
std::map<UINT_PTR, std::uint64_t> g_delivered;
constexpr qint64 kLongestChunkMs = qint64{1} << 30;  // well inside QTimer's int range
}  // namespace

std::uint64_t TimerTicksDelivered(UINT_PTR id) {
  auto it = g_delivered.find(id);
  return it == g_delivered.end() ? 0 : it->second;
}

TimerService::TimerService(std::function<void(UINT_PTR)> onTick) : m_onTick(std::move(onTick)) { m_clock.start(); }

void TimerService::Set(UINT_PTR id, UINT periodMs) {
  Timer& t = m_timers[id];
  if (!t.qtimer) {
    t.qtimer = std::make_unique<QTimer>();
    t.qtimer->setSingleShot(true);
    t.qtimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(t.qtimer.get(), &QTimer::timeout, [this, id] { OnQTimer(id); });
  }
  t.period = std::max<UINT>(periodMs, 1);  // a zero period would spin
  t.deadlineNs = m_clock.nsecsElapsed() + static_cast<qint64>(periodMs) * kNsPerMs;
  ++t.arms;
  ArmTowardDeadline(t);
}

long long TimerService::Period(UINT_PTR id) const {
  auto it = m_timers.find(id);
  return it == m_timers.end() ? -1 : static_cast<long long>(it->second.period);
}

int TimerService::ArmCount(UINT_PTR id) const {
  auto it = m_timers.find(id);
  return it == m_timers.end() ? 0 : it->second.arms;
}

void TimerService::ArmTowardDeadline(Timer& t) {
  const qint64 remainingNs = t.deadlineNs - m_clock.nsecsElapsed();
  const qint64 ms = std::clamp<qint64>((remainingNs + kNsPerMs - 1) / kNsPerMs, 0, kLongestChunkMs);
  t.qtimer->start(static_cast<int>(ms));
}

void TimerService::OnQTimer(UINT_PTR id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  Timer& t = it->second;
  const qint64 now = m_clock.nsecsElapsed();
  if (now < t.deadlineNs) {  // a chunk of a long period, or an early wake-up
    ArmTowardDeadline(t);
    return;
  }
  // The next tick is one period after this deadline, so that waking a little
  // late does not stretch the period; a timer more than a period behind
  // starts afresh from now instead of catching up with a burst.
  t.deadlineNs += static_cast<qint64>(t.period) * kNsPerMs;
  if (t.deadlineNs < now - static_cast<qint64>(t.period) * kNsPerMs) t.deadlineNs = now;
  ArmTowardDeadline(t);
  ++g_delivered[id];
  m_onTick(id);  // may set or kill this id: `t` is not used after this
}
