// A register-level model of the SiS5595 hardware monitor, for machines
// without the chip and for tests.
//
// The model keeps an index register that steps forward after each data-port
// read, the start bit in register 0x40, and value registers from 0x60 that
// read 0x00 until the start bit is set. The voltages sit near 2.0, 3.3, 5 and
// 12 V with a count of noise; the temperature wanders through 40 to 60
// degrees over four minutes. Every value is a function of the seed and the
// model's clock (seconds since it was made, or a clock the caller sets).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "chip/PortIo.h"

namespace sensor {

class SimulatedSis5595 : public PortIo {
 public:
  explicit SimulatedSis5595(std::uint64_t seed = 5595, std::function<double()> secondsClock = {});
  void Out8(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t In8(std::uint16_t port) override;

  std::uint8_t Index() const { return m_index; }
  bool Started() const { return (m_registers[0x40] & 0x01) != 0; }
  // The value register k (0..9) at the model time t, as the chip presents it.
  std::uint8_t ValueAt(int k, double t) const;

 private:
  double Now() const;

  std::uint64_t m_seed;
  std::function<double()> m_clock;
  std::uint8_t m_index = 0;
  std::array<std::uint8_t, 256> m_registers{};
};

}  // namespace sensor
