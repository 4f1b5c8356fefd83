// The chip read through the kernel's sis5595 hwmon driver, a chip source.
//
// The driver prints every register as an exact integer function of it:
// in0_input ... in3_input in millivolts, 16 x count (0 ... 4080), and
// temp1_input in millidegrees, 830 x s + 52120 with s the signed register.
// The counts therefore come back exactly: a burst holds bytes 0-3 and 7 from
// them and 0 for the others. The driver has started the chip, so its values
// are there at once. Values that are not such a function of a count are
// refused, never shown.
//
// The five files are kept open and re-read from offset 0 on each burst (the
// kernel formats the value afresh). A failed read, or a removed file, closes
// them; they are opened again, at the most once a second, from the directory
// that `relocate` finds (the driver may come back as another hwmon device).
// Meanwhile the last good counts are served and the source reports Stale().
// Nothing is ever written to sysfs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sensor/ChipSource.h"
#include "sensor/StaleWatch.h"

namespace sensor {

// The count behind a driver value, or nothing when the text is not one the
// driver can print.
std::optional<std::uint8_t> CountFromMillivolts(std::string_view text);
std::optional<std::int8_t> CountFromMillidegrees(std::string_view text);

// Why dir cannot serve as the driver's attribute directory, with what to do
// about it; empty when it can.
std::string AttributeDirProblem(const std::string& dir);

class HwmonChip : public ChipSource {
 public:
  using Locator = std::function<std::optional<std::string>()>;
  using SecondsClock = std::function<double()>;

  explicit HwmonChip(std::string dir, Locator relocate = {}, SecondsClock clock = {});
  ~HwmonChip() override;
  HwmonChip(const HwmonChip&) = delete;
  HwmonChip& operator=(const HwmonChip&) = delete;

  bool Stale() const override { return m_watch.Stale(); }
  const char* Name() const override { return "driver"; }

 protected:
  Burst ReadBurst() override;

 private:
  static constexpr int kFiles = 5;

  void Refresh();
  bool OpenFiles();
  void CloseFiles();
  bool ReadCounts(std::string& why);

  std::string m_dir;
  Locator m_relocate;
  SecondsClock m_clock;
  std::array<int, kFiles> m_fd;
  std::optional<double> m_lastOpenAttempt;
  Burst m_burst{};
  StaleWatch m_watch{"the sis5595 driver"};
};

}  // namespace sensor
