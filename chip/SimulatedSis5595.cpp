#include "chip/SimulatedSis5595.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "chip/Sis5595.h"

namespace sensor {

namespace {

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// -1, 0 or +1 count, fixed for a quarter of a second at a time.
int Noise(std::uint64_t seed, int k, double t) {
  const auto slot = static_cast<std::uint64_t>(std::floor(t * 4.0));
  return static_cast<int>(Mix(seed ^ Mix(slot * 16 + static_cast<std::uint64_t>(k))) % 3) - 1;
}

// Counts at nominal: 2.0 V, 3.3 V, 5 V and 12 V on the chip's scales.
constexpr int kNominalCounts[4] = {125, 206, 186, 188};
// The other value registers (fans and limits the program does not use).
constexpr std::uint8_t kOtherBytes[10] = {0, 0, 0, 0, 0x5A, 0xC8, 0xFF, 0, 0x40, 0x3C};
constexpr double kWanderPeriodSeconds = 240.0;

}  // namespace

SimulatedSis5595::SimulatedSis5595(std::uint64_t seed, std::function<double()> secondsClock)
    : m_seed(seed), m_clock(std::move(secondsClock)) {
  if (!m_clock) {
    const auto start = std::chrono::steady_clock::now();
    m_clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  }
}

double SimulatedSis5595::Now() const { return m_clock(); }

std::uint8_t SimulatedSis5595::ValueAt(int k, double t) const {
  if (k >= 0 && k < 4) return static_cast<std::uint8_t>(kNominalCounts[k] + Noise(m_seed, k, t));
  if (k == 7) {
    // 50 +- 10 degrees, starting at a phase of the seed's choosing.
    const double phase = static_cast<double>(m_seed % 360) * std::numbers::pi / 180.0;
    const double degrees = 50.0 + 9.5 * std::sin(2.0 * std::numbers::pi * t / kWanderPeriodSeconds + phase);
    // The count whose reading is nearest those degrees (Convert, inverted), give or take the noise.
    const long count = std::lround((degrees * kTemperatureDivisor - kTemperatureOffsetCounts) / kTemperatureCountStep);
    const long s = count + Noise(m_seed, k, t) / 2;
    return static_cast<std::uint8_t>(s & 0xFF);
  }
  return kOtherBytes[k];
}

void SimulatedSis5595::Out8(std::uint16_t port, std::uint8_t value) {
  if (port == kIndexPort)
    m_index = value;
  else if (port == kDataPort)
    m_registers[m_index] = value;
}

std::uint8_t SimulatedSis5595::In8(std::uint16_t port) {
  if (port == kIndexPort) return m_index;
  if (port != kDataPort) return 0xFF;
  std::uint8_t value = m_registers[m_index];
  const int k = m_index - kFirstValueRegister;
  if (k >= 0 && k < kBurstLength) value = Started() ? ValueAt(k, Now()) : 0x00;
  ++m_index;  // the chip steps its index after each data read
  return value;
}

}  // namespace sensor
