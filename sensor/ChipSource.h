// The one seam of the chip: a source that returns the chip's burst.
//
// Provides: ChipSource, what every source of the chip implements (the port
// path over PortIo, the kernel driver, the port helper's client, another
// machine's driver); ReadSample, one read of a source as a Sample; the
// process's source, chosen once in main and read by the dialog. The burst
// itself (chip/Burst.h) lies below the seam, so the port helper can speak
// in bursts without compiling it.
//
// A source that must start the chip's monitor does so before its first
// burst, once; Started() tells whether that has happened. Sources whose
// values are there at once (the driver) are started from the beginning.
#pragma once

#include "chip/Burst.h"
#include "chip/Sample.h"
#include "chip/Sis5595.h"

namespace sensor {

// Whether the chip's monitor still needs its start when a source is made.
enum class Monitor { Stopped, Running };

class ChipSource {
 public:
  virtual ~ChipSource() = default;

  // One burst; the first read of a source that is not started starts it.
  Burst Read() {
    if (!Started()) Start();
    return ReadBurst();
  }
  virtual bool Started() const { return true; }
  // True while the source serves its last good burst because the chip could
  // not be read (see StaleWatch); the caption shows it.
  virtual bool Stale() const { return false; }
  // What the readings come from, for the log's source column: "port",
  // "driver" or "simulated".
  virtual const char* Name() const = 0;

 protected:
  virtual void Start() {}
  virtual Burst ReadBurst() = 0;
};

// Reads one burst from chip and converts it.
inline Sample ReadSample(ChipSource& chip) {
  const Burst counts = chip.Read();
  return {counts, Convert(counts), chip.Stale(), chip.Name()};
}

// The source the dialog reads. Set once at start-up (tests set their own);
// without one, a bus where nothing answers.
void SetChipSource(ChipSource* source);
ChipSource& Chip();

}  // namespace sensor
