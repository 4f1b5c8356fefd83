// Shared test helpers: a recording port device, a fake calendar clock, a
// message-box recorder and a monitor dialog created without a modal loop.
#pragma once

#include <QApplication>
#include <QTest>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/MonitorApp.h"
#include "monitor/MonitorDlg.h"
#include "platform/Clock.h"
#include "platform/WinApp.h"
#include "sensor/PortIo.h"
#include "sensor/Sis5595.h"

namespace testing {

// Records every port access; data-port reads answer from a ten-byte burst.
class RecordingPorts : public sensor::PortIo {
 public:
  struct Access {
    char kind;  // 'o' out, 'i' in
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const Access&) const = default;
  };
  std::vector<Access> log;
  std::array<std::uint8_t, 10> burst{};
  int next = 0;

  void Out8(std::uint16_t port, std::uint8_t value) override {
    log.push_back({'o', port, value});
    if (port == sensor::kIndexPort) next = value - sensor::kFirstValueRegister;
  }
  std::uint8_t In8(std::uint16_t port) override {
    const std::uint8_t v = (next >= 0 && next < 10) ? burst[static_cast<size_t>(next)] : 0;
    ++next;
    log.push_back({'i', port, v});
    return v;
  }
};

// A calendar clock that the test moves; each reading can also step it.
struct FakeClock {
  std::time_t now = 1700000000;
  int stepEvery = 0;  // advance by one second every n readings (0: never)
  int reads = 0;
  void Install() {
    platform::SetClock([this] {
      ++reads;
      if (stepEvery > 0 && reads % stepEvery == 0) ++now;
      return now;
    });
  }
  ~FakeClock() { platform::SetClock({}); }
};

struct MessageBoxes {
  std::vector<MessageBoxRequest> shown;
  void Install() {
    AfxSetMessageBoxHook([this](const MessageBoxRequest& r) {
      shown.push_back(r);
      return static_cast<int>(IDOK);
    });
  }
  ~MessageBoxes() { AfxSetMessageBoxHook({}); }
  std::string Last() const { return shown.empty() ? std::string() : shown.back().text; }
};

// The monitor dialog, created and initialised but not run modally, on a
// recording port device and a clock that steps so the chip's start-up wait
// ends at once.
struct MonitorFixture {
  RecordingPorts ports;
  FakeClock clock;
  MessageBoxes boxes;
  std::unique_ptr<CMonitorDlg> dlg;

  explicit MonitorFixture(bool firstReadDone = true) {
    g_bFirstRead = firstReadDone ? 0 : 1;
    clock.stepEvery = 2;
    clock.Install();
    boxes.Install();
    sensor::SetPortDevice(&ports);
    dlg = std::make_unique<CMonitorDlg>();
    AfxGetApp()->m_pMainWnd = dlg.get();
    dlg->Create();
  }
  ~MonitorFixture() {
    dlg.reset();
    AfxGetApp()->m_pMainWnd = nullptr;
    sensor::SetPortDevice(nullptr);
  }
  CWnd* Item(int id) const { return dlg->GetDlgItem(id); }
};

// Names the application as a test executable would be named.
inline void NameApplication(const char* path = "/opt/hevik/bin/HevikTest") {
  theApp.SetModulePath(path);
}

}  // namespace testing
