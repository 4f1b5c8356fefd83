// The floor of any Qt Widgets program: a QApplication and one empty window of
// Hevik's size, shown, and nothing else; with "text", one label in Hevik's
// Japanese face as well, so the font database is loaded as by any program
// that draws text. It does no work after the first map: what it costs to
// start and the memory it holds are what Qt itself costs.
// usage: bare_qt [SECONDS [text]]   quits after SECONDS (default 60)
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare Qt"));
  window.resize(480, 254);
  if (argc > 2 && std::strcmp(argv[2], "text") == 0) {
    auto* label = new QLabel(QStringLiteral("電圧 12.34 V"), &window);
    label->setFont(QFont(QStringLiteral("IPAGothic"), 9));
    label->move(10, 10);
  }
  window.show();
  QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  return app.exec();
}
