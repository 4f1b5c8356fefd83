// Runs N full ticks (the sample with its panels, then the chart redraw and the
// composition it posts) on the simulated chip with a full history and all
// channels shown, for instruction counts under callgrind: tick_driver N.
#include <QApplication>
#include <cstdlib>

#include "../tests/Fixture.h"
#include "sensor/SimulatedSis5595.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int ticks = argc > 1 ? std::atoi(argv[1]) : 100;
  testing::NameApplication();
  testing::FakeClock clock;
  clock.Install();
  sensor::SimulatedSis5595 chip(5595, [] { return 30.0; });
  chip.Out8(sensor::kIndexPort, sensor::kConfigRegister);
  chip.Out8(sensor::kDataPort, sensor::kStartMonitor);
  g_bFirstRead = 0;
  sensor::SetPortDevice(&chip);
  CMonitorDlg dlg;
  dlg.Create();
  for (int k = 0; k < 100; ++k) dlg.OnTimer(1);  // a full history first
  QCoreApplication::sendPostedEvents();
  for (int k = 0; k < ticks; ++k) {
    dlg.OnTimer(1);
    QCoreApplication::sendPostedEvents();  // the chart's composition, posted by the tick
  }
  sensor::SetPortDevice(nullptr);
  return 0;
}
