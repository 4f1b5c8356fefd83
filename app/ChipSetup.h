// The chip a start reads: the simulated chip, the kernel's sis5595 driver or
// the I/O ports, chosen once before the framework starts.
#pragma once

#include <memory>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "sensor/ChipSource.h"

// The source to read, or null with the reason in state.problem,
// state.remedy and state.refusalStatus. Tests point it at other roots with
// HEVIK_SYSFS_ROOT and HEVIK_IOPORTS, and at another port helper with
// HEVIK_PORTS_HELPER; a process started with raised privileges ignores them.
std::unique_ptr<sensor::ChipSource> OpenChip(const CommandLine& cl, StartupState& state);
