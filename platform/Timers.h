// Window timers by id.
//
// Provides:
// [X] TimerService: one periodic timer per id, calling back with the id at
//     each tick, from the Qt event loop, so ticks keep coming in nested modal
//     loops
// [X] any unsigned 32-bit period in milliseconds: a long period is waited out
//     in chunks toward its deadline, so it neither fires early nor wraps
// [X] setting an id again replaces its period and restarts its countdown
// [X] ticks keep to their schedule (a tick that wakes late does not delay the
//     next one) but never come in bursts
// [ ] timer callbacks (the program's timers all arrive as WM_TIMER)
#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "platform/WinTypes.h"

// Ticks delivered so far in this process for a timer id (for run statistics).
std::uint64_t TimerTicksDelivered(UINT_PTR id);

class TimerService {
 public:
  explicit TimerService(std::function<void(UINT_PTR)> onTick);
  void Set(UINT_PTR id, UINT periodMs);
  long long Period(UINT_PTR id) const;
  int ArmCount(UINT_PTR id) const;

 private:
  struct Timer {
    std::unique_ptr<QTimer> qtimer;
    UINT period = 0;
    qint64 deadlineNs = 0;
    int arms = 0;
  };
  void ArmTowardDeadline(Timer& t);
  void OnQTimer(UINT_PTR id);

  std::function<void(UINT_PTR)> m_onTick;
  std::map<UINT_PTR, Timer> m_timers;
  QElapsedTimer m_clock;
};
