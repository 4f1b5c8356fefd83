// The chip read over its two I/O ports: exact port traffic, wherever the
// ports are real (the simulated chip, the tests' recording devices, the port
// helper's own chip).
//
// Provides: PortChip, a chip source over a PortIo. Its start (the start write
// of PortIo.h, then AwaitFirstMeasurements) runs before its first burst, once.
#pragma once

#include <memory>

#include "sensor/ChipSource.h"
#include "chip/PortIo.h"

namespace sensor {

class PortChip : public ChipSource {
 public:
  explicit PortChip(PortIo& io, const char* name = "port", Monitor monitor = Monitor::Stopped)
      : m_io(io), m_name(name), m_started(monitor == Monitor::Running) {}
  // A chip that owns its ports (the simulated chip).
  PortChip(std::unique_ptr<PortIo> owned, const char* name, Monitor monitor = Monitor::Stopped)
      : PortChip(*owned, name, monitor) {
    m_owned = std::move(owned);
  }

  bool Started() const override { return m_started; }
  const char* Name() const override { return m_name; }

 protected:
  void Start() override;
  Burst ReadBurst() override { return BurstTraffic(m_io); }

 private:
  std::unique_ptr<PortIo> m_owned;
  PortIo& m_io;
  const char* m_name;
  bool m_started;
};

}  // namespace sensor
