#include "app/EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "monitor/MonitorDlg.h"

namespace {

int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_endSignal = 0;

void OnEndSignal(int sig) {
  g_endSignal = sig;
  const char byte = 1;
  if (::write(g_signalPipe[1], &byte, 1) < 0) {
    // The pipe holds a byte already: the run is ending.
  }
}

}  // namespace

// The handler only writes a byte; the event loop reads it and ends the run.
void EndRunOnSignals(CMonitorDlg& dlg) {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("Hevik: SIGINT and SIGTERM will end the run without its figures");
    return;
  }
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [&dlg, notifier] {
    notifier->setEnabled(false);
    dlg.EndDialog(IDCANCEL);
    QCoreApplication::exit(0);
  });
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int EndSignalStatus() { return g_endSignal ? 128 + g_endSignal : 0; }
