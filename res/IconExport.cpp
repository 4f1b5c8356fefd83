// Writes the application icon's images as PNG files for the desktop's icon
// theme: IconExport <dir> writes <dir>/32x32/hevik.png and <dir>/16x16/hevik.png.
#include <QDir>
#include <QImage>
#include <cstdio>

#include "platform/Resources.h"
#include "res/ResourceIds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: IconExport <dir>\n");
    return 2;
  }
  const IconData* icon = res::FindIcon(IDR_MAINFRAME);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  bool ok = true;
  for (const auto& [size, image] : {std::pair{QStringLiteral("32x32"), icon->large}, {QStringLiteral("16x16"), icon->small}}) {
    ok &= QDir().mkpath(dir + QLatin1Char('/') + size);
    ok &= image.save(dir + QLatin1Char('/') + size + QStringLiteral("/hevik.png"), "PNG");
  }
  return ok ? 0 : 1;
}
