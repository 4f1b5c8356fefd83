// A randomised user: thousands of bounded random clicks, keystrokes, pastes,
// system commands and F1 presses on the real dialog while its timers run,
// checking after each step that no drawing object leaked and that the
// history holds exactly the latest committed samples, in order; and, on an
// X server, that the screen shows what the dialog paints.
// Covers: the program as a whole, in process: monitor/, chart/ and the
// platform/ under them (controls, message routing, timers, data exchange,
// system menu, help).
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>

#include "fixture/Fixture.h"
#include "platform/Help.h"
#include "platform/Present.h"
#include "res/ResourceIds.h"

namespace {

// A chip whose bursts count: bytes 0 and 1 (and again 2 and 3) hold a 16-bit
// number that grows by one with every burst, so every sample says when it was read.
class CountingChip : public sensor::PortIo {
 public:
  std::uint16_t bursts = 0;
  int index = 0;
  void Out8(std::uint16_t port, std::uint8_t value) override {
    if (port == sensor::kIndexPort) {
      index = value;
      if (value == sensor::kFirstValueRegister) ++bursts;
    }
  }
  std::uint8_t In8(std::uint16_t) override {
    const int k = index++ - sensor::kFirstValueRegister;
    switch (k) {
      case 0: case 2: return static_cast<std::uint8_t>(bursts & 0xFF);
      case 1: case 3: return static_cast<std::uint8_t>(bursts >> 8);
      case 7: return static_cast<std::uint8_t>(bursts % 40 - 20);  // the temperature range moves too
      default: return 0;
    }
  }
};

long BurstOf(const CMonitorDlg& d, int slot) {
  return std::lround(d.m_dHistory[0][slot] / sensor::kCoreScale) +
         256 * std::lround(d.m_dHistory[1][slot] / sensor::kIoScale);
}

// The dialog, recording the burst of every committed sample.
class RecordingDlg : public CMonitorDlg {
 public:
  std::vector<long> committed;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const LRESULT r = CMonitorDlg::WindowProc(message, wParam, lParam);
    if (message == WM_TIMER && wParam == 1) committed.push_back(BurstOf(*this, m_nSamples - 1));
    return r;
  }
};

// The counting chip under a started port chip.
struct CountingSource {
  CountingChip ports;
  sensor::PortChip chip{ports, "port", sensor::Monitor::Running};
};

// A dialog on the counting chip and a fake clock, the main window while it
// lasts; message boxes are the test's to count.
template <typename Dlg>
struct CountingRun : CountingSource, fixture::MonitorRun<Dlg> {
  explicit CountingRun(int clockStepEvery) : fixture::MonitorRun<Dlg>(chip, clockStepEvery, fixture::Boxes::Shown) {}
};

// The monitor on an X server, with the areas whose pixels are put directly:
// the chart, the five panels and the elapsed time.
struct ScreenRun : CountingRun<CMonitorDlg> {
  QWidget* window;
  std::vector<QWidget*> surfaces;
  QString failure;

  ScreenRun() : CountingRun(0), window(dlg->Widget()) {
    dlg->KillAllTimers();
    surfaces.push_back(dlg->GetDlgItem(IDC_CHART)->Widget());
    for (const auto& channel : kChannelRows) surfaces.push_back(dlg->GetDlgItem(channel.panel)->Widget());
    surfaces.push_back(dlg->GetDlgItem(IDC_ELAPSED)->Widget());
    if (!QTest::qWaitForWindowExposed(window)) failure = "the monitor was never shown";
    else if (!present::Supported()) failure = "this X server's pixels are not put directly";
  }

  void sample(int count) {
    for (int i = 0; i < count; ++i) {
      clock.now += 1;
      dlg->SendMessage(WM_TIMER, 1, 0);
      dlg->SendMessage(WM_TIMER, 2, 0);
      QCoreApplication::sendPostedEvents();
    }
  }

  // The first area whose pixels on the server differ from what Qt paints,
  // away from `over` (a box in front of the monitor, with a margin for its
  // frame); empty when none does. The box's own geometry is taken, not its
  // frame geometry: Qt reads the frame's margins from the server once, and
  // when that read meets the window manager still reparenting the box the
  // margins it keeps are wrong (a frame 1 px wide was seen on a busy machine).
  QString Differing(const char* when, const QWidget* over) const {
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.size() != painted.size()) return QString("%1: the window's grab has another size").arg(when);
    QRegion hidden;
    if (over) hidden = QRegion(over->geometry().adjusted(-32, -32, 32, 32).translated(-window->mapToGlobal(QPoint(0, 0))));
    for (size_t k = 0; k < surfaces.size(); ++k) {
      const QRect r(surfaces[k]->mapTo(window, QPoint(0, 0)), surfaces[k]->size());
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          if (!hidden.contains(QPoint(x, y)) && screen.pixel(x, y) != painted.pixel(x, y)) {
            const QRect box = hidden.boundingRect();
            shown = screen;
            paintedAt = painted;
            return QString("%1: surface %2 (0 the chart, then the panels and the elapsed time) differs on the screen at "
                           "%3,%4 (shown #%5, painted #%6; the box with its margin at %7,%8 %9x%10)")
                .arg(when).arg(k).arg(x).arg(y)
                .arg(screen.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0')).arg(painted.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0'))
                .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
          }
    }
    return {};
  }

  // The two pictures of the last difference, into the folder that
  // HEVIK_FAILURE_PICTURES names (when set), to see what the server showed.
  mutable QImage shown, paintedAt;
  void Keep() const {
    const QString dir = qEnvironmentVariable("HEVIK_FAILURE_PICTURES");
    if (dir.isEmpty()) return;
    shown.save(dir + "/shown.png");
    paintedAt.save(dir + "/painted.png");
  }

  // Whether the server shows what Qt paints, waiting (bounded) for the
  // requests in flight to land; the first difference is kept in failure.
  bool Shows(const char* when, const QWidget* over = nullptr) {
    if (!failure.isEmpty()) return false;
    QString differing;
    (void)QTest::qWaitFor([&] { return (differing = Differing(when, over)).isEmpty(); }, 5000);
    failure = differing;
    if (!failure.isEmpty()) Keep();
    return failure.isEmpty();
  }
};

}  // namespace

class TestRandomUser : public QObject {
  Q_OBJECT

  QString CheckHistory(const RecordingDlg& d) {
    const int n = d.m_nSamples;
    if (n < 0 || n > 100) return QString("m_nSamples is %1").arg(n);
    if (static_cast<size_t>(n) > d.committed.size()) return "more samples than commits";
    for (int j = 0; j < n; ++j) {
      const long want = d.committed[d.committed.size() - static_cast<size_t>(n) + static_cast<size_t>(j)];
      if (BurstOf(d, j) != want) return QString("slot %1 holds burst %2, not %3").arg(j).arg(BurstOf(d, j)).arg(want);
      const long rows23 = std::lround(d.m_dHistory[2][j] / sensor::kFiveVoltScale) +
                          256 * std::lround(d.m_dHistory[3][j] / sensor::kTwelveVoltScale);
      if (rows23 != want) return QString("rows disagree at slot %1").arg(j);
    }
    return {};
  }

 private slots:
  void randomUserCannotBreakIt() {
    fixture::NameApplication(HEVIK_BUILD_DIR "/HevikTest");  // where the help document is
    int boxes = 0;
    fixture::ScopedMessageBoxHook countBoxes([&](const MessageBoxRequest&) {
      ++boxes;
      return static_cast<int>(IDOK);
    });
    int helps = 0;
    fixture::ScopedHelpLauncher countHelps([&](const std::string&) {
      ++helps;
      return true;
    });
    CountingRun<RecordingDlg> run(2);
    RecordingDlg& dlg = *run.dlg;
    auto* edit = static_cast<QPlainTextEdit*>(dlg.GetDlgItem(IDC_INTERVAL)->Widget());
    auto fastSampling = [&] {
      for (int i = 0; i < 2; ++i) {  // the second equal-length edit re-arms the timer
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, "3");
      }
    };
    fastSampling();
    QTest::qWait(50);
    const gdi::LiveCounts live = gdi::Live();

    QRandomGenerator rng(5595);
    const int steps = qEnvironmentVariableIntValue("HEVIK_RANDOM_STEPS") > 0
                          ? qEnvironmentVariableIntValue("HEVIK_RANDOM_STEPS") : 3000;
    const char* keys = "0123456789-+ x";
    for (int step = 0; step < steps; ++step) {
      switch (rng.bounded(9)) {
        case 0: {
          auto* b = dlg.GetDlgItem(kChannelRows[rng.bounded(5)].button)->Widget();
          QTest::mouseClick(b, Qt::LeftButton);
          break;
        }
        case 1:
          QTest::keyClicks(edit, QString(QChar(keys[rng.bounded(static_cast<int>(strlen(keys)))])));
          break;
        case 2: {
          const Qt::Key k[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_End};
          QTest::keyClick(edit, k[rng.bounded(6)], rng.bounded(3) == 0 ? Qt::ShiftModifier : Qt::NoModifier);
          break;
        }
        case 3: {
          QString text;
          for (int i = 0, n = rng.bounded(45); i < n; ++i) text += QChar(keys[rng.bounded(static_cast<int>(strlen(keys)))]);
          if (rng.bounded(4) == 0) text += QChar(0x3042);
          QGuiApplication::clipboard()->setText(text);
          if (rng.bounded(2)) QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
          edit->paste();
          break;
        }
        case 4: {
          const UINT commands[] = {SC_MINIMIZE, SC_RESTORE, 103, 0x0010, 0x0015, 0xF100};
          const UINT c = commands[rng.bounded(6)];
          if ((c & 0xFFF0) == 0x0010)
            QTimer::singleShot(20, [] {
              if (QWidget* m = QApplication::activeModalWidget()) QTest::keyClick(m, Qt::Key_Escape);
            });
          dlg.SendMessage(WM_SYSCOMMAND, c, 0);
          break;
        }
        case 5:
          QTest::keyClick(rng.bounded(2) ? static_cast<QWidget*>(edit) : dlg.Widget(), Qt::Key_F1,
                          rng.bounded(2) ? Qt::NoModifier : Qt::ShiftModifier);
          break;
        case 6:
          dlg.SendMessage(WM_TIMER, rng.bounded(3) + 1, 0);
          break;
        default:
          QTest::qWait(rng.bounded(8));
          break;
      }
      if (step % 150 == 0) fastSampling();
      const QString broken = CheckHistory(dlg);
      QVERIFY2(broken.isEmpty(), qPrintable(QString("after step %1: %2").arg(step).arg(broken)));
      QVERIFY2(gdi::Live() == live, qPrintable(QString("drawing objects leaked after step %1").arg(step)));
    }
    QVERIFY2(dlg.committed.size() > 200, qPrintable(QString("only %1 commits").arg(dlg.committed.size())));
    qInfo("%d steps, %zu commits, %d message boxes, %d help requests", steps, dlg.committed.size(), boxes, helps);
  }

  // On an X server the chart, the panels and the elapsed time put their
  // pixels on windows of their own: what the server shows must be what
  // painting them through Qt gives, after fresh samples and after the window
  // is uncovered again.
  void theScreenShowsWhatTheDialogPaints() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");
    ScreenRun run;
    run.sample(30);
    QVERIFY2(run.Shows("after 30 samples"), qPrintable(run.failure));
    run.window->showMinimized();
    // Minimised once the server no longer shows it, not when Qt has asked;
    // without a window manager (no frame) nothing minimises it.
    if (run.window->frameGeometry() != run.window->geometry())
      QVERIFY(QTest::qWaitFor([&] { return !run.window->windowHandle()->isExposed(); }, 10000));
    run.window->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(run.window));
    QVERIFY2(run.Shows("after the window was restored"), qPrintable(run.failure));
    // Only what changed is sent after a full picture: it must land on it.
    for (int i = 0; i < 5; ++i) {
      run.sample(1);
      QTest::qWait(40);
    }
    QVERIFY2(run.Shows("after 5 samples shown one by one"), qPrintable(run.failure));
  }

  // The same while a modal box is open over the areas, while it is dragged
  // across them and after it has closed, each way a box closes: sampling and
  // drawing go on behind every box.
  void theScreenShowsWhatTheDialogPaintsAroundModalBoxes_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("close");
    const char* boxes[] = {"About", "empty interval", "interval out of range", "help failure"};
    const char* closes[] = {"Escape", "Return", "close box"};
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 3; ++c) QTest::addRow("%s, %s", boxes[b], closes[c]) << b << c;
  }
  void theScreenShowsWhatTheDialogPaintsAroundModalBoxes() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server");
    QFETCH(int, box);
    QFETCH(int, close);
    fixture::ScopedHelpLauncher failingHelp([](const std::string&) { return false; });
    ScreenRun run;
    run.sample(20);
    QVERIFY2(run.Shows("before the box"), qPrintable(run.failure));
    QWidget* edit = run.dlg->GetDlgItem(IDC_INTERVAL)->Widget();

    // Runs inside the box's modal loop, and always closes the box.
    bool boxSeen = false;
    QTimer::singleShot(0, [&] {
      QWidget* modal = nullptr;
      boxSeen = QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) && modal->isVisible(); }, 10000);
      if (!boxSeen) return;
      (void)QTest::qWaitForWindowExposed(modal);
      run.sample(3);
      if (run.Shows("while the box is open", modal)) {
        // Dragged across the chart and the panels, then left over them.
        const QPoint origin = run.window->mapToGlobal(QPoint(0, 0));
        for (const QPoint to : {QPoint(10, 40), QPoint(200, 60), QPoint(330, 120), QPoint(150, 80)}) {
          modal->move(origin + to);
          run.sample(1);
          QCoreApplication::processEvents();
        }
        run.Shows("after the box was dragged across the areas", modal);
      }
      switch (close) {
        case 0: QTest::keyClick(modal, Qt::Key_Escape); break;
        case 1: QTest::keyClick(modal, Qt::Key_Return); break;
        default: modal->windowHandle()->close(); break;  // what the window manager's close box asks
      }
    });
    switch (box) {
      case 0: run.dlg->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0); break;
      case 1:
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        break;
      case 2:
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_0);
        break;
      default: QTest::keyClick(run.window, Qt::Key_F1); break;
    }
    QVERIFY2(boxSeen, "no modal box opened");
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY(!QApplication::activeModalWidget());
    run.sample(3);
    QVERIFY2(run.Shows("after the box closed"), qPrintable(run.failure));
  }
};

QTEST_MAIN(TestRandomUser)
#include "test_random_user.moc"
