// The box of the session's figures (--stats): for each channel its lowest,
// highest and mean reading and the number of fresh samples, the time since
// the start or the last reset and the time the source was stale, refreshed
// as samples come (at most four times a second: at a 1 ms interval painting
// each one would cost more than sampling) and once a second, and a button
// that resets.
// A modeless box owned by the monitor dialog: opening it brings it to the
// front, refreshing it never does, and closing it hides it.
#pragma once

#include <functional>

#include "monitor/SessionStats.h"
#include "platform/Dialog.h"
#include "res/ResourceIds.h"

class CStatsDlg : public CDialog {
 public:
  // now: the steady clock's seconds that stats is kept with.
  CStatsDlg(CWnd* pOwner, SessionStats& stats, std::function<double()> now)
      : CDialog(IDD_STATSBOX, pOwner), m_stats(stats), m_now(std::move(now)) {}
  ~CStatsDlg() override = default;

  // Creates the box when it has none, shows it filled in and brings it forward.
  void Open();
  // A sample has been added: the figures are shown now, or a little later
  // when they were shown less than a quarter of a second ago.
  void OnSample();
  // Shows the figures as they are now, while the box is shown.
  void Refresh();

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent);
  void OnReset();
  LRESULT OnRefreshDue(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

 private:
  SessionStats& m_stats;
  std::function<double()> m_now;
  double m_lastRefresh = -1e9;
  bool m_bRefreshPosted = false;
};
