// For comparison: a minimal Qt 6 program that shows what Hevik shows and
// does the same per-second work the idiomatic Qt way: an interval field, five
// channel buttons, five reading panels (a coloured frame round the value),
// the elapsed time, and a QPainter chart of 100 samples (frame, dotted grid,
// tick labels, two rotated titles, five polylines with a dot on every sample),
// the readings, the elapsed time and the chart redrawn each second.
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <array>
#include <cstdio>
#include <ctime>

namespace {

// Builds a window from Chart, Panel and stock widgets and feeds it from a one-second timer in
// main. Each tick makes a random value per channel, stores it in the chart's history, hands its
// text to the channel's panel and asks both to repaint. The two paintEvent methods then draw from
// those public fields, on the same thread, so no lock is needed. Once the event loop has ended,
// main can write the time to the chart's first paint as JSON.
class Chart : public QWidget {
 public:
  std::array<std::array<double, 100>, 5> history{};
  int samples = 0;
  long long firstPaintNs = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Only the first paint is stamped. It uses the wall clock because main subtracts a start time
    // taken from the environment, which a timer started in this process could not be compared
    // with.
    if (!firstPaintNs) {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      firstPaintNs = ts.tv_sec * 1000000000LL + ts.tv_nsec;
    }
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect plot(32, 19, 257, 153);
    p.setPen(Qt::black);
    p.drawRect(plot);
    p.setPen(QPen(Qt::blue, 1, Qt::DotLine));
    for (int i = 1; i < 5; ++i) p.drawLine(plot.left(), plot.bottom() - i * 30, plot.right(), plot.bottom() - i * 30);
    for (int i = 1; i < 10; ++i) p.drawLine(plot.left() + i * 25, plot.top(), plot.left() + i * 25, plot.bottom());
    p.setPen(Qt::black);
    for (int i = 0; i <= 5; ++i) {
      p.drawText(5, plot.bottom() - i * 30 + 5, QString::number(50 + 5 * i));
      p.drawText(plot.right() + 3, plot.bottom() - i * 30 + 5, QString::number(3 * i));
    }
    // Each title turns the painter about its own starting point; restoring afterwards lets the
    // next one be placed in plain widget coordinates again.
    p.save();
    p.translate(14, 170);
    p.rotate(-90);
    p.drawText(0, 0, QStringLiteral("Chip Temparature(deg.)"));
    p.restore();
    p.save();
    p.translate(width() - 5, 170);
    p.rotate(-90);
    p.drawText(0, 0, QStringLiteral("Power Supply Voltage(V)"));
    p.restore();
    const QColor colours[5] = {Qt::yellow, Qt::green, Qt::blue, Qt::magenta, Qt::red};
    for (int c = 0; c < 5; ++c) {
      // All channels share ten pixels a unit, the scale of the right-hand labels (3 per 30
      // pixels). Sample 50 with value 6.05 lands at x = 32 + 128 = 160, y = 171 - 60 = 111.
      QPolygon line;
      for (int j = 0; j < samples; ++j)
        line << QPoint(plot.left() + j * plot.width() / 100, plot.bottom() - static_cast<int>(history[c][j] * 10));
      p.setPen(Qt::black);
      p.drawPolyline(line);
      p.setPen(colours[c]);
      p.setBrush(colours[c]);
      for (int j = 1; j < samples; ++j) p.drawEllipse(line[j], 2, 2);
    }
  }
};

// A reading panel as Hevik draws one: white, a two-pixel frame in the
// channel's colour, the value centred.
class Panel : public QWidget {
 public:
  QColor colour;
  QString text;
  explicit Panel(QColor c) : colour(c) { setFixedSize(54, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(colour, 2));
    // The two-pixel pen straddles the outline, so the inset of one pixel keeps the whole frame
    // inside the widget.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter, text);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  // The layout hands each added widget to window, which deletes them all; window outlives exec(),
  // so chart can still be read for the statistics.
  auto* layout = new QGridLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("サンプリング間隔")), 0, 0);
  layout->addWidget(new QLineEdit(QStringLiteral("1000")), 0, 1);
  auto* elapsed = new QLabel(QStringLiteral("経過時間 00:00:00"));
  layout->addWidget(elapsed, 0, 3);
  const char* names[5] = {"Vcore", "Vio", "5Volt", "12Volt", "Chip Temp"};
  const QColor colours[5] = {Qt::yellow, Qt::green, Qt::blue, Qt::magenta, Qt::red};
  Panel* labels[5];
  for (int c = 0; c < 5; ++c) {
    auto* button = new QPushButton(QString::fromLatin1(names[c]));
    button->setCheckable(true);
    button->setChecked(true);
    layout->addWidget(button, c + 1, 0);
    layout->addWidget(labels[c] = new Panel(colours[c]), c + 1, 1);
    layout->addWidget(new QLabel(c == 4 ? QStringLiteral("deg") : QStringLiteral("V")), c + 1, 2);
  }
  auto* chart = new Chart;
  chart->setFixedSize(321, 191);
  layout->addWidget(chart, 1, 3, 6, 1);
  layout->addWidget(new QLabel(QStringLiteral("時間")), 7, 3, Qt::AlignHCenter);
  QElapsedTimer running;
  running.start();
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    for (int c = 0; c < 5; ++c) {
      const double v = 2.0 + c + QRandomGenerator::global()->bounded(0.1);
      // While filling, a value goes to index samples; once there are 100, the rotation moves the
      // oldest to the end, where index 99 overwrites it.
      if (chart->samples == 100)
        std::rotate(chart->history[c].begin(), chart->history[c].begin() + 1, chart->history[c].end());
      chart->history[c][std::min(chart->samples, 99)] = v;
      labels[c]->text = QString::asprintf("%5.2f", v);
      // Assigning text does not repaint a Panel by itself; update() queues the paint.
      labels[c]->update();
    }
    // Advanced after the loop, because all five channels must write to the same index within one
    // tick.
    chart->samples = std::min(chart->samples + 1, 100);
    chart->update();
    const qint64 s = running.elapsed() / 1000;
    elapsed->setText(QString::asprintf("経過時間 %02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60));
  });
  tick.start(1000);
  window.show();
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
  if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  const int rc = app.exec();
  if (const char* stats = std::getenv("HEVIK_STATS")) {
    if (FILE* f = std::fopen(stats, "w")) {
      // The start time must be in nanoseconds since the epoch, like firstPaintNs; when it is unset
      // or zero, -1.0 is written instead of a duration.
      const long long t0 = std::atoll(std::getenv("HEVIK_STATS_T0") ? std::getenv("HEVIK_STATS_T0") : "0");
      std::fprintf(f, "{\"exec_to_first_frame_ms\": %.1f}\n", t0 ? (chart->firstPaintNs - t0) / 1e6 : -1.0);
      std::fclose(f);
    }
  }
  return rc;
}
