// Runs N full ticks (the sample with its panels, then the chart redraw and the
// composition it posts) on the simulated chip with a full history and all
// channels shown, for instruction counts under callgrind:
//   tick_driver N           N ticks of the sampling timer
//   tick_driver N second    N seconds at the default interval: both timers'
//                           ticks, then the posted work, as the event loop
//                           runs them
//   tick_driver N apart     the same, with the posted work run after each tick
#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "fixture/Fixture.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 100;
  const char* mode = argc > 2 ? argv[2] : "tick";
  fixture::NameApplication();
  // A full history first, on a chip whose clock stands still, so that every
  // run counts the same instructions.
  fixture::SimulatedMonitorFixture monitor(5595, [] { return 30.0; });
  CMonitorDlg& dlg = *monitor.dlg;
  const bool second = std::strcmp(mode, "second") == 0, apart = std::strcmp(mode, "apart") == 0;
  for (int k = 0; k < count; ++k) {
    dlg.OnTimer(1);
    if (second || apart) {
      if (apart) QCoreApplication::sendPostedEvents();
      dlg.OnTimer(2);
    }
    QCoreApplication::sendPostedEvents();  // the chart's composition, posted by the redraw
  }
  return 0;
}
