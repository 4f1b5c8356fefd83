// The chip a start reads: the simulated chip, the kernel's sis5595 driver or
// the I/O ports, chosen once before the framework starts.
#pragma once

#include <memory>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "sensor/PortIo.h"

// The device to read, or null with the reason in state.problem and
// state.remedy. Tests point it at other roots with HEVIK_SYSFS_ROOT and
// HEVIK_IOPORTS, which a privileged process ignores.
std::unique_ptr<sensor::PortIo> OpenChip(const CommandLine& cl, StartupState& state);
