// Writes the application icon's images for the desktop's icon theme:
// IconExport <dir> writes <dir>/SIZE/hevik.png for 16, 32, 48, 64, 128 and
// 256 pixels, and <dir>/scalable/hevik.svg. The icon is pixel art of 16 and
// 32 pixels: a larger size is the nearest design with each pixel a square
// block of whole pixels (48 the 16-pixel one three times, the others the
// 32-pixel one), and the scalable one is the 32-pixel design as squares.
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>

#include "platform/Resources.h"
#include "res/ResourceIds.h"

namespace {

struct Export {
  int size;
  bool fromLarge;  // the 32-pixel design, else the 16-pixel one
};
constexpr Export kExports[] = {{16, false}, {32, true}, {48, false}, {64, true}, {128, true}, {256, true}};

bool WritePng(const QImage& design, int size, const QString& dir) {
  const QString folder = dir + QStringLiteral("/%1x%1").arg(size);
  // Fast transformation at a whole factor repeats each pixel as a block.
  const QImage image = design.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return QDir().mkpath(folder) && image.save(folder + QStringLiteral("/hevik.png"), "PNG");
}

// The design as one unit square per pixel, rows in runs of one colour;
// transparent pixels are left out.
QByteArray Svg(const QImage& design) {
  const int w = design.width(), h = design.height();
  QByteArray svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                                  "viewBox=\"0 0 %1 %2\" shape-rendering=\"crispEdges\">\n")
                       .arg(w)
                       .arg(h)
                       .toUtf8();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w;) {
      const QRgb c = design.pixel(x, y);
      int end = x + 1;
      while (end < w && design.pixel(end, y) == c) ++end;
      if (qAlpha(c) != 0)
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" fill=\"#%4\"/>\n")
                   .arg(x)
                   .arg(y)
                   .arg(end - x)
                   .arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                   .toUtf8();
      x = end;
    }
  }
  return svg + "</svg>\n";
}

bool WriteSvg(const QImage& design, const QString& dir) {
  const QString folder = dir + QStringLiteral("/scalable");
  QFile file(folder + QStringLiteral("/hevik.svg"));
  const QByteArray svg = Svg(design);
  return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(svg) == svg.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: IconExport <dir>\n");
    return 2;
  }
  const IconData* icon = res::FindIcon(IDR_MAINFRAME);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  bool ok = true;
  for (const Export& e : kExports) ok &= WritePng(e.fromLarge ? icon->large : icon->small, e.size, dir);
  ok &= WriteSvg(icon->large, dir);
  if (!ok) std::fprintf(stderr, "IconExport: cannot write the icons under %s\n", argv[1]);
  return ok ? 0 : 1;
}
