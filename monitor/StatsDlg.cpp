/*
 * Shows the session's statistics in a box, with refreshes driven by samples, a one-second timer,
 * Open and the reset button, all through Refresh. The text is rebuilt from the statistics each
 * time, so a skipped refresh loses no data. Sample refreshes are held back by m_lastRefresh, which
 * every refresh of the visible box moves on, and by m_bRefreshPosted, which lets one delayed
 * message stand for the samples that arrive while it waits.
 */
#include "monitor/StatsDlg.h"

#include <QWidget>
#include <chrono>
#include <cstdio>
#include <string>

#include "monitor/Channels.h"
#include "platform/FixedText.h"

namespace {

// Its own id, so that the monitor's timers 1 and 2 keep their counts.
constexpr UINT_PTR kRefreshTimer = 3;
constexpr double kRefreshGap = 0.25;  // seconds between two refreshes for samples
constexpr UINT WM_REFRESHSTATS = WM_APP + 2;

std::string Duration(double seconds) {
  // Negative time becomes zero and fractions are dropped: 3725.9 s gives 01:02:05. Hours may run
  // past 99.
  const long long s = seconds > 0 ? static_cast<long long>(seconds) : 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

}  // namespace

BEGIN_MESSAGE_MAP(CStatsDlg, CDialog)
  ON_WM_TIMER()
  ON_BN_CLICKED(IDC_STATS_RESET, OnReset)
  ON_MESSAGE(WM_REFRESHSTATS, OnRefreshDue)
END_MESSAGE_MAP()

BOOL CStatsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetTimer(kRefreshTimer, 1000, nullptr);
  return TRUE;
}

void CStatsDlg::Open() {
  if (!Widget() && !Create()) return;
  QWidget* box = Widget();
  const bool wasShown = box->isVisible();
  if (!wasShown) CentreOnOwner();
  box->show();
  // Refresh returns at once while the box is hidden, so it has to follow show.
  Refresh();
  box->raise();
  box->activateWindow();
}

void CStatsDlg::OnSample() {
  if (!Widget() || !Widget()->isVisible() || m_bRefreshPosted) return;
  const double wait = m_lastRefresh + kRefreshGap - m_now();
  if (wait <= 0) {
    Refresh();
    return;
  }
  // The extra millisecond makes up for truncation, so the message is not due early: refreshed at
  // 10.0 s and sampled at 10.125 s, it waits 126 ms.
  m_bRefreshPosted = PostMessageAfter(std::chrono::milliseconds(static_cast<long long>(wait * 1000) + 1), WM_REFRESHSTATS);
}

LRESULT CStatsDlg::OnRefreshDue(WPARAM, LPARAM) {
  // Cleared even if the box has been hidden meanwhile, or OnSample would never refresh again.
  m_bRefreshPosted = false;
  Refresh();
  return 0;
}

void CStatsDlg::Refresh() {
  if (!Widget() || !Widget()->isVisible()) return;
  m_lastRefresh = m_now();
  std::string columns[5] = {"", "最低", "最高", "平均", "サンプル数"};
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelStats& c = m_stats.Channel(ch);
    const std::string unit = std::string(" ") + sensor::kChannels[ch].unit;
    columns[0] += std::string("\n") + kChannelRows[ch].caption;
    columns[1] += "\n" + FormatFigure(c, c.min) + unit;
    columns[2] += "\n" + FormatFigure(c, c.max) + unit;
    columns[3] += "\n" + FormatFigure(c, c.Mean()) + unit;
    columns[4] += "\n" + std::to_string(c.count);
  }
  const int ids[5] = {IDC_STATS_NAME, IDC_STATS_MIN, IDC_STATS_MAX, IDC_STATS_MEAN, IDC_STATS_COUNT};
  for (int i = 0; i < 5; ++i)
    if (CWnd* column = GetDlgItem(ids[i])) column->SetWindowText(columns[i].c_str());
  const double now = m_now();
  const std::string time = "経過時間 " + Duration(m_stats.Seconds(now)) + "\n読み取り失敗 " +
                           FixedText(m_stats.StaleSeconds(now), 0, 1) + " 秒 (" + std::to_string(m_stats.StaleSamples()) +
                           " サンプル)";
  if (CWnd* label = GetDlgItem(IDC_STATS_TIME)) label->SetWindowText(time.c_str());
}

void CStatsDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kRefreshTimer) Refresh();
  CDialog::OnTimer(nIDEvent);
}

void CStatsDlg::OnReset() {
  m_stats.Reset(m_now());
  Refresh();
}
