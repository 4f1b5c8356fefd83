/*
 * Turns the text of five driver files back into raw register counts and lays them out as a burst,
 * so that the same conversion serves them as counts read from the ports. ReadBurst calls Refresh,
 * which opens the files when they are closed and then lets ReadCounts parse them; the burst is
 * returned whether or not that worked. The descriptors are either all open or all -1 between
 * calls, and the stale watch records how each attempt went.
 */
#include "sensor/driver/HwmonChip.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sensor/QuotedText.h"
#include "platform/SmallFile.h"
#include "platform/SteadyClock.h"

namespace sensor {

namespace {

enum class Unit { Millivolts, Millidegrees };

struct Attribute {
  const char* file;
  Unit unit;
  int burstByte;
};

// The position here is also the index into m_fd and counts, so the number of entries must equal
// kFiles. burstByte is the place in the burst, where temperature goes to byte 7, the one
// TemperatureCount reads.
constexpr Attribute kAttributes[] = {
    {"in0_input", Unit::Millivolts, 0},  {"in1_input", Unit::Millivolts, 1},
    {"in2_input", Unit::Millivolts, 2},  {"in3_input", Unit::Millivolts, 3},
    {"temp1_input", Unit::Millidegrees, 7},
};

constexpr long kMillivoltsPerCount = 16;
constexpr long kMillidegreesPerCount = 830;
constexpr long kMillidegreesAtZero = 52120;

// An integer as the kernel prints it: an optional minus, digits, a line feed.
std::optional<long> ParseValue(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no leading space or plus sign and reports overflow through ec. The end check
  // refuses trailing text: "12 mV" stops after 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Path(const std::string& dir, const char* file) { return dir + "/" + file; }

// A value for a message, whatever the file held: quoted (QuotedText.h),
// without the one line feed that ends what the kernel prints, so that a
// second line shows.
std::string Shown(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return Quoted(text);
}

using platform::SteadySeconds;

}  // namespace

std::optional<std::uint8_t> CountFromMillivolts(std::string_view text) {
  const std::optional<long> mv = ParseValue(text);
  // "1200" gives 1200 / 16 = 75; "1201" leaves a remainder and "4096" exceeds 4080, so both are
  // refused.
  if (!mv || *mv < 0 || *mv > 255 * kMillivoltsPerCount || *mv % kMillivoltsPerCount != 0) return std::nullopt;
  return static_cast<std::uint8_t>(*mv / kMillivoltsPerCount);
}

std::optional<std::int8_t> CountFromMillidegrees(std::string_view text) {
  // Bounded first, so that the offset below cannot overflow.
  constexpr long kLowest = kMillidegreesAtZero - 128L * kMillidegreesPerCount;
  constexpr long kHighest = kMillidegreesAtZero + 127L * kMillidegreesPerCount;
  const std::optional<long> mdeg = ParseValue(text);
  if (!mdeg || *mdeg < kLowest || *mdeg > kHighest) return std::nullopt;
  const long offset = *mdeg - kMillidegreesAtZero;
  if (offset % kMillidegreesPerCount != 0) return std::nullopt;
  // "35520" lies 16600 below the zero point, and -16600 / 830 gives -20.
  return static_cast<std::int8_t>(offset / kMillidegreesPerCount);
}

std::string AttributeDirProblem(const std::string& dir) {
  struct stat st{};
  // Tested before the loop, which would otherwise report only that temp1_input cannot be opened.
  const bool fifthVoltage =
      ::stat(Path(dir, "temp1_input").c_str(), &st) != 0 && ::stat(Path(dir, "in4_input").c_str(), &st) == 0;
  if (fifthVoltage)
    return "the sis5595 driver in " + dir +
           " reads the chip's shared pin as a fifth voltage (in4) instead of the temperature. "
           "The BIOS sets that pin: choose the temperature input for it in the BIOS set-up (on most boards "
           "a hardware-monitor setting such as \"Thermal\" or \"CPU temperature\" rather than \"Voltage\")";
  for (const Attribute& a : kAttributes) {
    const std::string path = Path(dir, a.file);
    const platform::OpenedFile f = platform::OpenRegularFile(path);
    if (f.fd < 0 && f.error != 0)
      return "cannot open " + path + ": " + std::strerror(f.error) + " (is " + dir +
             " the attribute directory of the sis5595 driver?)";
    // No descriptor and no error code means that the path opened to something other than a regular
    // file.
    if (f.fd < 0) return path + " is not a file (is " + dir + " the attribute directory of the sis5595 driver?)";
    ::close(f.fd);
  }
  return {};
}

HwmonChip::HwmonChip(std::string dir, Locator relocate, SecondsClock clock)
    : m_dir(std::move(dir)), m_relocate(std::move(relocate)), m_clock(clock ? std::move(clock) : SteadySeconds) {
  // 0 is a valid descriptor, so -1 marks a closed file. Nothing is opened until the first burst.
  m_fd.fill(-1);
}

HwmonChip::~HwmonChip() { CloseFiles(); }

Burst HwmonChip::ReadBurst() {
  Refresh();
  return m_burst;
}

void HwmonChip::Refresh() {
  // The first descriptor speaks for all five, because OpenFiles and ReadCounts close the whole set
  // on failure.
  if (m_fd[0] < 0) {
    // Closed after a failure: try again at the most once a second.
    const double now = m_clock();
    if (m_lastOpenAttempt && now - *m_lastOpenAttempt < 1.0) return;
    // Noted before the attempt, so that a failed one also counts towards the one-second limit. If
    // relocate finds nothing, the previous directory is tried again.
    m_lastOpenAttempt = now;
    if (m_relocate)
      if (std::optional<std::string> dir = m_relocate()) m_dir = *dir;
    if (!OpenFiles()) {
      m_watch.Fail("its files in " + m_dir + " cannot be opened");
      return;
    }
  }
  std::string why;
  if (ReadCounts(why))
    m_watch.Succeed();
  else
    m_watch.Fail(why);
}

bool HwmonChip::OpenFiles() {
  for (int i = 0; i < kFiles; ++i) {
    m_fd[static_cast<size_t>(i)] = platform::OpenRegularFile(Path(m_dir, kAttributes[i].file)).fd;
    if (m_fd[static_cast<size_t>(i)] < 0) {
      CloseFiles();
      return false;
    }
  }
  return true;
}

void HwmonChip::CloseFiles() {
  for (int& fd : m_fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// Reads all five values; the counts change only when every one of them is
// good, so a burst never mixes fresh and stale registers.
bool HwmonChip::ReadCounts(std::string& why) {
  std::array<std::uint8_t, kFiles> counts{};
  for (int i = 0; i < kFiles; ++i) {
    const Attribute& a = kAttributes[i];
    const int fd = m_fd[static_cast<size_t>(i)];
    char text[32];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    struct stat st{};
    // An open descriptor outlives the removal of its file, so a link count of 0 reveals it. A
    // failed pread ends the test before fstat can change errno.
    if (n < 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
      why = Path(m_dir, a.file) + (n < 0 ? std::string(": ") + std::strerror(errno) : " was removed");
      CloseFiles();
      return false;
    }
    const std::string_view value(text, static_cast<size_t>(n));
    std::optional<std::uint8_t> count;
    if (a.unit == Unit::Millivolts) {
      count = CountFromMillivolts(value);
    } else if (const std::optional<std::int8_t> s = CountFromMillidegrees(value)) {
      // The signed count is stored as its register byte: -20 becomes 236, which TemperatureCount
      // turns back into -20.
      count = static_cast<std::uint8_t>(*s);
    }
    // The files stay open here, so the next burst reads them again without the one-second wait. An
    // empty read also ends up here.
    if (!count) {
      why = Path(m_dir, a.file) + " holds " + Shown(value) + ", which the driver cannot have printed";
      return false;
    }
    counts[static_cast<size_t>(i)] = *count;
  }
  for (int i = 0; i < kFiles; ++i) m_burst[static_cast<size_t>(kAttributes[i].burstByte)] = counts[static_cast<size_t>(i)];
  return true;
}

}  // namespace sensor
