// Shared test helpers (tests/ and bench/): a recording port device, a fake
// calendar clock, a message-box recorder, scoped replacements of the seams
// that platform/TestSeams.h lists, and the monitor dialog created without a
// modal loop, on a recording device or on the simulated chip.
#pragma once

#include <QApplication>
#include <QTest>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/MonitorApp.h"
#include "monitor/MonitorDlg.h"
#include "platform/TestSeams.h"
#include "sensor/PortChip.h"
#include "sensor/PortIo.h"
#include "sensor/SimulatedSis5595.h"
#include "sensor/Sis5595.h"

namespace testing {

// ---- Scoped replacements of the in-process seams (platform/TestSeams.h).
// Each replaces its service for its own lifetime and puts the default back
// when it ends, also when a failed check leaves the test early, so that no
// replacement outlives its test.

class ScopedSeam {
 public:
  ScopedSeam(const ScopedSeam&) = delete;
  ScopedSeam& operator=(const ScopedSeam&) = delete;

 protected:
  ScopedSeam() = default;
};

struct ScopedClock : ScopedSeam {
  explicit ScopedClock(std::function<std::time_t()> clock) { platform::SetClock(std::move(clock)); }
  ~ScopedClock() { platform::SetClock({}); }
};

struct ScopedHelpLauncher : ScopedSeam {
  explicit ScopedHelpLauncher(std::function<bool(const std::string& url)> launcher) {
    help::SetLauncher(std::move(launcher));
  }
  ~ScopedHelpLauncher() { help::SetLauncher({}); }
};

struct ScopedMessageBoxHook : ScopedSeam {
  explicit ScopedMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook) {
    AfxSetMessageBoxHook(std::move(hook));
  }
  ~ScopedMessageBoxHook() { AfxSetMessageBoxHook({}); }
};

struct ScopedChipSource : ScopedSeam {
  explicit ScopedChipSource(sensor::ChipSource* source) { sensor::SetChipSource(source); }
  ~ScopedChipSource() { sensor::SetChipSource(nullptr); }
};

struct ScopedLockDirectory : ScopedSeam {
  explicit ScopedLockDirectory(const char* dir) { desktop::SetLockDirectory(dir); }
  ~ScopedLockDirectory() { desktop::SetLockDirectory(nullptr); }
};

// Pen, brush, font and bitmap creations fail after `successes` more.
struct ScopedCreationFailure : ScopedSeam {
  explicit ScopedCreationFailure(int successes) { gdi::FailCreationsAfter(successes); }
  ~ScopedCreationFailure() { gdi::FailCreationsAfter(-1); }
};

// Edits created while it lasts rest their caret after `ms` without input.
struct ScopedCaretRest : ScopedSeam {
  static constexpr int kDefaultMs = 10000;  // the platform's own spell (platform/Controls.h)
  explicit ScopedCaretRest(int ms) { controls::SetCaretRestAfter(ms); }
  ~ScopedCaretRest() { controls::SetCaretRestAfter(kDefaultMs); }
};

// The display frame that paces compositions and pictures (none by default).
struct ScopedFrameInterval : ScopedSeam {
  explicit ScopedFrameInterval(pace::Micros frame) { pace::SetFrameInterval(frame); }
  ~ScopedFrameInterval() { pace::SetFrameInterval(pace::Micros{0}); }
};

struct ScopedStringOverride : ScopedSeam {
  ScopedStringOverride(UINT id, const char* text) : m_id(id) { res::OverrideString(id, text); }
  ~ScopedStringOverride() { res::OverrideString(m_id, nullptr); }

 private:
  UINT m_id;
};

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
  sensor::PortChip chip;
  FakeClock clock;
  MessageBoxes boxes;
  std::unique_ptr<CMonitorDlg> dlg;

  explicit MonitorFixture(bool firstReadDone = true)
      : chip(ports, "port", firstReadDone ? sensor::Monitor::Running : sensor::Monitor::Stopped) {
    clock.stepEvery = 2;
    clock.Install();
    boxes.Install();
    sensor::SetChipSource(&chip);
    dlg = std::make_unique<CMonitorDlg>();
    AfxGetApp()->m_pMainWnd = dlg.get();
    dlg->Create();
  }
  ~MonitorFixture() {
    dlg.reset();
    AfxGetApp()->m_pMainWnd = nullptr;
    sensor::SetChipSource(nullptr);
  }
  CWnd* Item(int id) const { return dlg->GetDlgItem(id); }
};

// The monitor dialog on the simulated chip, already started (so that no read
// waits for the calendar clock), created but not run modally, after
// `samples` ticks of the sampling timer and the chart composition they
// posted: by default a full history, as in a program that has run a while.
// The chip's clock is `chipSeconds`, or real time when none is given; the
// calendar clock is a FakeClock that stands still until the caller steps it.
struct SimulatedMonitorFixture {
  sensor::SimulatedSis5595 simulator;
  sensor::PortChip chip{simulator, "simulated", sensor::Monitor::Running};
  FakeClock clock;
  MessageBoxes boxes;
  std::unique_ptr<CMonitorDlg> dlg;

  explicit SimulatedMonitorFixture(std::uint64_t seed = 5595, std::function<double()> chipSeconds = {},
                                   int samples = kHistorySlots)
      : simulator(seed, std::move(chipSeconds)) {
    clock.Install();
    boxes.Install();
    sensor::StartMonitorTraffic(simulator);
    sensor::SetChipSource(&chip);
    dlg = std::make_unique<CMonitorDlg>();
    AfxGetApp()->m_pMainWnd = dlg.get();
    dlg->Create();
    for (int k = 0; k < samples; ++k) dlg->OnTimer(1);
    QCoreApplication::sendPostedEvents();
  }
  ~SimulatedMonitorFixture() {
    dlg.reset();
    AfxGetApp()->m_pMainWnd = nullptr;
    sensor::SetChipSource(nullptr);
  }
};

// Names the application as a test executable would be named.
inline void NameApplication(const char* path = "/opt/hevik/bin/HevikTest") {
  theApp.SetModulePath(path);
}

}  // namespace testing
