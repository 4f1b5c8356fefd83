// A board's chip on another machine, read over ssh: a chip source.
//
// Provides: RemoteChip. Its burst is the newest reading that the link
// (RemoteLink) has received, never a wait on the network. A reading older
// than kStaleAfter (three request periods of the link, which asks once a
// second whatever the dialog's interval), or a newest answer that is not a
// reading, keeps the last good counts and marks the source stale, with one
// stderr line when that starts and one when it ends (StaleWatch). Its name,
// "remote:HOST", lives as long as the source.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "sensor/ChipSource.h"
#include "sensor/remote/RemoteLink.h"
#include "sensor/StaleWatch.h"

namespace sensor {

class RemoteChip : public ChipSource {
 public:
  static constexpr std::chrono::seconds kStaleAfter = 3 * RemoteLink::kRequestPeriod;
  static constexpr std::chrono::seconds kStartWait{15};

  RemoteChip(const std::vector<std::string>& sshCommand, const std::string& destination);

  // Waits for the first answer, at most `wait` (kStartWait, or what is left
  // of a run that ends by itself). False when the chip cannot be read there,
  // with what went wrong and what to do about it.
  bool AwaitStart(std::string& problem, std::string& remedy, std::chrono::milliseconds wait = kStartWait);

  bool Stale() const override { return m_watch.Stale(); }
  const char* Name() const override { return m_name.c_str(); }
  const std::string& Host() const { return m_host; }

 protected:
  Burst ReadBurst() override;

 private:
  std::string m_destination;
  std::string m_host;
  std::string m_name;
  RemoteLink m_link;
  Burst m_burst{};
  StaleWatch m_watch;
};

}  // namespace sensor
