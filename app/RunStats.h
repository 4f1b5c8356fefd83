// Whole-program figures, written when HEVIK_STATS names a file: the time from
// exec (HEVIK_STATS_T0, nanoseconds of the realtime clock, set by the caller
// just before exec) to the first painted frame and to the first readings on
// screen, the timer ticks delivered, and the event loop's lateness.
#pragma once

class RunStats {
 public:
  static void StartIfRequested();
  static void WriteIfRequested();
};
