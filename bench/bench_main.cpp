// Hot paths: one chip read, one chart redraw with a full history, one full
// tick, and a chart-like frame on the raster engine alone.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "fixture/DriverFiles.h"
#include "fixture/Fixture.h"
#include "platform/Present.h"
#include "res/ResourceIds.h"
#include "sensor/driver/HwmonChip.h"
#include "watch/Watcher.h"

namespace {

// The monitor on the simulated chip (on real time) with a full history.
using fixture::SimulatedMonitorFixture;

void BM_ReadSensors(benchmark::State& state) {
  SimulatedMonitorFixture m;
  for (auto _ : state) m.dlg->ReadSensors();
}
BENCHMARK(BM_ReadSensors);

// The driver's five attribute files as a fixture tree: in memory where
// /dev/shm exists, as sysfs keeps them.
struct DriverTree {
  std::string dir;
  DriverTree() {
    char name[] = "/dev/shm/hevik-bench-XXXXXX";
    char fallback[] = "/tmp/hevik-bench-XXXXXX";
    const char* made = mkdtemp(name);
    dir = made ? made : mkdtemp(fallback);
    fixture::PutDriverFiles(dir, {125, 206, 186, 188}, -2);  // 2000, 3296, 2976, 3008 mV, 50460 m°C
  }
  ~DriverTree() { std::filesystem::remove_all(dir); }
};

// A chip read through the driver: the files kept open and re-read from
// offset 0, as the program reads them.
void BM_ReadSensorsDriver(benchmark::State& state) {
  DriverTree tree;
  SimulatedMonitorFixture m;
  sensor::HwmonChip chip(tree.dir);
  fixture::ScopedChipSource source(&chip);
  for (auto _ : state) m.dlg->ReadSensors();
  if (chip.Stale()) state.SkipWithError("the fixture read as stale");
}
BENCHMARK(BM_ReadSensorsDriver);

// Watching one committed sample: the alarm rules of five bands and a log row
// written to /dev/null (a row is one write).
void BM_WatchCommittedSample(benchmark::State& state) {
  std::string error;
  watch::Limits limits;
  for (auto& band : limits) band = watch::Band{0.0, 100.0};
  watch::Watcher watcher(watch::CsvLog::Open("/dev/null", error), limits, "");
  sensor::Sample sample;
  sample.readings = {2.0, 3.296, 4.9933, 12.032, 50.4564};
  sample.counts = {125, 206, 186, 188, 0, 0, 0, 0xFE, 0, 0};
  sample.source = "simulated";
  for (auto _ : state) watcher.OnCommittedSample(sample);
}
BENCHMARK(BM_WatchCommittedSample);

// The alternative: each file opened, read and closed on every read.
void BM_DriverFilesOpenReadClose(benchmark::State& state) {
  DriverTree tree;
  const char* names[] = {"in0_input", "in1_input", "in2_input", "in3_input", "temp1_input"};
  std::vector<std::string> paths;
  for (const char* n : names) paths.push_back(tree.dir + "/" + n);
  char text[32];
  for (auto _ : state) {
    for (const std::string& p : paths) {
      const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      benchmark::DoNotOptimize(::read(fd, text, sizeof text));
      ::close(fd);
    }
  }
}
BENCHMARK(BM_DriverFilesOpenReadClose);

// What five reads of a real sysfs attribute cost the kernel, kept open and
// read from offset 0: the same path through kernfs as a hwmon value takes.
void BM_FiveSysfsAttributeReads(benchmark::State& state) {
  const int fd = ::open("/sys/devices/system/cpu/online", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("no /sys/devices/system/cpu/online");
    return;
  }
  char text[64];
  for (auto _ : state)
    for (int i = 0; i < 5; ++i) benchmark::DoNotOptimize(::pread(fd, text, sizeof text, 0));
  ::close(fd);
}
BENCHMARK(BM_FiveSysfsAttributeReads);

// A redraw includes the composition it posts, run as the event loop runs it.
void BM_RedrawChart(benchmark::State& state) {
  SimulatedMonitorFixture m;
  for (auto _ : state) {
    m.dlg->RedrawChart();
    QCoreApplication::sendPostedEvents();
  }
}
BENCHMARK(BM_RedrawChart)->Unit(benchmark::kMicrosecond);

void BM_FullTick(benchmark::State& state) {
  SimulatedMonitorFixture m;
  for (auto _ : state) {
    m.dlg->TakeSample(1);
    m.dlg->RedrawChart();
    QCoreApplication::sendPostedEvents();
  }
}
BENCHMARK(BM_FullTick)->Unit(benchmark::kMicrosecond);

// The two ticks of each second at the default interval: as the running
// program takes them (both, then the posted work), and with the posted work
// run after each tick, which composes the chart once per tick.
void BM_SecondOfTicks(benchmark::State& state) {
  SimulatedMonitorFixture m;
  const bool together = state.range(0) != 0;
  for (auto _ : state) {
    m.dlg->OnTimer(1);
    if (!together) QCoreApplication::sendPostedEvents();
    m.dlg->OnTimer(2);
    QCoreApplication::sendPostedEvents();
  }
  state.SetLabel(together ? "ticks together" : "composed per tick");
}
BENCHMARK(BM_SecondOfTicks)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A chart-like frame on a 321 x 191 bitmap: white fill, a frame, 13 dotted
// grid lines, 14 short texts and 2 rotated ones, 495 segments and 495 dots
// each with its own pen and brush, and a copy to a control's surface. The
// parts are also measured alone, to show where the time goes.
struct Frame {
  QImage control{321, 191, QImage::Format_RGB32};
  CDC mem;
  CBitmap bitmap;
  CBitmap* oldBitmap = nullptr;
  Frame() {
    mem.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&mem, 321, 191);
    oldBitmap = mem.SelectObject(&bitmap);
  }
  ~Frame() { mem.SelectObject(oldBitmap); }

  void Lines() {
    mem.PatBlt(0, 0, 321, 191, WHITENESS);
    mem.MoveTo(32, 19);
    mem.LineTo(289, 19);
    mem.LineTo(289, 172);
    mem.LineTo(32, 172);
    mem.LineTo(32, 19);
    CPen grid(PS_DOT, 1, 0xFF0000);
    CPen* oldPen = mem.SelectObject(&grid);
    for (int i = 1; i <= 4; ++i) {
      mem.MoveTo(32, 172 - i * 30);
      mem.LineTo(289, 172 - i * 30);
    }
    for (int i = 1; i <= 9; ++i) {
      mem.MoveTo(32 + i * 25, 172);
      mem.LineTo(32 + i * 25, 19);
    }
    mem.SelectObject(oldPen);
    for (int c = 0; c < 5; ++c)
      for (int j = 1; j < 100; ++j) {
        mem.MoveTo(32 + ((j - 1) * 257) / 100, 60 + c * 20 + (j - 1) % 7);
        mem.LineTo(32 + (j * 257) / 100, 60 + c * 20 + j % 7);
      }
  }
  void Dots() {
    for (int c = 0; c < 5; ++c)
      for (int j = 1; j < 100; ++j) {
        const int x = 32 + (j * 257) / 100, y = 60 + c * 20 + j % 7;
        CPen pen(PS_SOLID, 1, 0x00FFFF);
        CBrush brush(0x00FFFF);
        CPen* p = mem.SelectObject(&pen);
        CBrush* b = mem.SelectObject(&brush);
        mem.Ellipse(x - 2, y - 2, x + 2, y + 2);
        mem.SelectObject(p);
        mem.SelectObject(b);
      }
  }
  void Texts() {
    static const char* labels[14] = {" 50", " 0", " 55", " 3", " 60", " 6", " 65",
                                     " 9", " 70", "12", " 75", "15", " 10.0sec/div", "x"};
    CFont label, title;
    label.CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, FF_MODERN, nullptr);
    CFont* oldFont = mem.SelectObject(&label);
    for (int i = 0; i < 14; ++i)
      mem.TextOut(5 + (i % 2) * 290, 10 + i * 12, labels[i], static_cast<int>(strlen(labels[i])));
    title.CreateFont(13, 0, 900, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 4, 0, 2, FF_MODERN, nullptr);
    mem.SelectObject(&title);
    mem.TextOut(3, 170, "Chip Temparature(deg.)", 22);
    mem.TextOut(300, 170, "Power Supply Voltage(V)", 23);
    mem.SelectObject(oldFont);
  }
  void Copy() {
    CDC* window = CDC::FromWindowSurface({&control, {}});
    window->BitBlt(0, 0, 321, 191, &mem, 0, 0, SRCCOPY);
    window->ReleaseWindowSurface();
    delete window;
  }
};

void BM_ChartLikeFrame(benchmark::State& state) {
  Frame f;
  for (auto _ : state) {
    f.Lines();
    f.Texts();
    f.Dots();
    f.Copy();
  }
}
BENCHMARK(BM_ChartLikeFrame)->Unit(benchmark::kMicrosecond);

// One part of the frame alone.
void BM_FramePart(benchmark::State& state, void (Frame::*part)()) {
  Frame f;
  for (auto _ : state) (f.*part)();
}
BENCHMARK_CAPTURE(BM_FramePart, lines_and_fills, &Frame::Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FramePart, dots, &Frame::Dots)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FramePart, texts, &Frame::Texts)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FramePart, copy, &Frame::Copy)->Unit(benchmark::kMicrosecond);

// The chart's white fill on memory pushed out of the caches first, as it is
// after a second's pause in the running program: the engine's fill beside
// the row-by-row fill it replaced (one row by hand, the rest copied from it).
void RowByRowFill(QImage& img) {
  auto* bits = reinterpret_cast<QRgb*>(img.bits());
  const int w = img.width();
  std::fill(bits, bits + w, qRgb(255, 255, 255));
  for (int y = 1; y < img.height(); ++y) std::memcpy(bits + y * w, bits, static_cast<size_t>(w) * sizeof(QRgb));
}
void EngineFill(QImage& img) { raster::FillRect(img, 0, 0, img.width(), img.height(), RGB(255, 255, 255)); }

void BM_ColdChartFill(benchmark::State& state, void (*fill)(QImage&)) {
  QImage img(321, 191, QImage::Format_RGB32);
  std::vector<char> other(64 << 20);
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t k = 0; k < other.size(); k += 64) ++other[k];
    state.ResumeTiming();
    fill(img);
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(BM_ColdChartFill, engine, &EngineFill)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK_CAPTURE(BM_ColdChartFill, row_by_row, &RowByRowFill)->Unit(benchmark::kMicrosecond)->Iterations(200);

// What finding the chart's changed rows costs for each put: the digest of
// every row of a composed chart picture, one of whose rows differs each time.
void BM_ChartChangedRows(benchmark::State& state) {
  Frame f;
  f.Lines();
  f.Texts();
  f.Dots();
  f.Copy();
  present::ShownRows shown;
  present::ChangedRows(shown, f.control);
  int k = 0;
  for (auto _ : state) {
    f.control.setPixel(k % 321, 100, qRgb(k & 0xFF, 0, 0));
    ++k;
    benchmark::DoNotOptimize(present::ChangedRows(shown, f.control));
  }
}
BENCHMARK(BM_ChartChangedRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  fixture::NameApplication();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
