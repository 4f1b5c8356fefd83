// One sample of the chip: its counts, their readings, whether they are stale,
// and the source they came from. The dialog makes one per read (ReadSample,
// sensor/ChipSource.h) and hands each committed one to the watcher, which
// judges and logs it as it is.
#pragma once

#include "chip/Burst.h"
#include "chip/Sis5595.h"

namespace sensor {

struct Sample {
  Burst counts{};           // the burst as read; the temperature's count is byte 7
  Readings readings{};      // volts for channels 0..3, degrees for 4
  bool stale = false;       // the source served its last good burst
  const char* source = "";  // ChipSource::Name(): port, driver or simulated
};

}  // namespace sensor
