/*
 * Turns a font into an ascent and descent in pixels and places a line of text by them. MetricsOf
 * answers from its cache or calls Measure, which prefers metrics registered through SetMetrics,
 * then the face's own tables scaled to the pixel size, then Qt's figures. LineTopLeft builds on
 * MetricsOf. The registered set and the cache are function-local statics that last for the whole
 * run.
 */
#include "platform/FaceMetrics.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QtEndian>
#include <cmath>
#include <optional>

#include "platform/BoundedCache.h"
#include "platform/CacheLimits.h"

namespace {

// A face's ascent and descent in its design units, and the units per em.
struct DesignMetrics {
  int ascent, descent, unitsPerEm;
};

int Signed16(const QByteArray& table, int at) { return qFromBigEndian<qint16>(table.constData() + at); }
int Unsigned16(const QByteArray& table, int at) { return qFromBigEndian<quint16>(table.constData() + at); }

std::optional<DesignMetrics> ReadTables(const QRawFont& raw) {
  const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"), os2 = raw.fontTable("OS/2");
  // A zero units per em is refused here because Scaled divides by it.
  if (head.size() < 20 || Unsigned16(head, 18) == 0) return std::nullopt;
  const int unitsPerEm = Unsigned16(head, 18);
  std::optional<DesignMetrics> m;
  // The table stores depth below the baseline as a negative number; the sign is turned so that
  // descent is positive, as the Windows fields already have it.
  if (hhea.size() >= 8) m = DesignMetrics{Signed16(hhea, 4), -Signed16(hhea, 6), unitsPerEm};
  if (os2.size() >= 78) {
    constexpr int kUseTypoMetrics = 1 << 7;
    const int winAscent = Unsigned16(os2, 74), winDescent = Unsigned16(os2, 76);
    if (Unsigned16(os2, 62) & kUseTypoMetrics)
      m = DesignMetrics{Signed16(os2, 68), -Signed16(os2, 70), unitsPerEm};
    else if (winAscent || winDescent)
      m = DesignMetrics{winAscent, winDescent, unitsPerEm};
  }
  return m;
}

// Design units scaled to a pixel size, rounded to 1/64 pixel as FreeType
// scales them.
qreal Scaled(int units, int pixelSize, int unitsPerEm) {
  // For example, 1802 units of 2048 at 14 pixels give 788.375 sixty-fourths, rounded to 788, which
  // is 12.3125 pixels.
  return std::round(units * pixelSize * 64.0 / unitsPerEm) / 64.0;
}

// Metrics set for a family at a pixel size.
QHash<QPair<QString, int>, FaceMetrics>& Set() {
  static QHash<QPair<QString, int>, FaceMetrics> set;
  return set;
}

// The design metrics of the face a font resolves to.
std::optional<DesignMetrics> DesignMetricsOf(const QFont& font) {
  QFont probe = font;
  probe.setPixelSize(100);
  const QRawFont raw = QRawFont::fromFont(probe);
  return raw.isValid() ? ReadTables(raw) : std::nullopt;
}

FaceMetrics Measure(const QFont& font) {
  // A font set by point size reports a pixel size of -1, so the resolved size is asked for
  // instead.
  const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  auto set = Set().constFind({font.family(), pixels});
  if (set != Set().constEnd()) return *set;
  if (const auto m = DesignMetricsOf(font))
    return DesignedMetrics(m->ascent, m->descent, m->unitsPerEm, pixels);
  const QFontMetricsF fm(font);
  return {fm.ascent(), fm.descent()};
}

}  // namespace

FaceMetrics DesignedMetrics(int ascent, int descent, int unitsPerEm, int pixels) {
  return {Scaled(ascent, pixels, unitsPerEm), Scaled(descent, pixels, unitsPerEm)};
}

void SetMetrics(const QString& family, int pixels, FaceMetrics metrics) { Set().insert({family, pixels}, metrics); }

FaceMetrics MetricsOf(const QFont& font) {
  // Finding a font's face costs a layout; a label asks at every paint.
  static platform::BoundedCache<QHash<QFont, FaceMetrics>, platform::cache_limits::kMeasuredFonts> measured;
  // A result kept here hides a later SetMetrics for the same font, hence the order the header asks
  // for.
  if (const FaceMetrics* m = measured.Find(font)) return *m;
  return measured.Insert(font, Measure(font));
}

QPoint LineTopLeft(const QFont& font, const QRect& box, Qt::Alignment alignment, int width) {
  const FaceMetrics face = MetricsOf(font);
  const qreal height = face.ascent + face.descent;
  qreal x = box.left(), y = box.top();
  if (alignment & Qt::AlignHCenter) x += (box.width() - width) / 2.0;
  else if (alignment & Qt::AlignRight) x += box.width() - width;
  if (alignment & Qt::AlignVCenter) y += (box.height() - height) / 2;
  else if (alignment & Qt::AlignBottom) y += box.height() - height;
  // The baseline is rounded, not the top. With ascent 12.3125 and descent 2.734375 centred in a
  // 20-pixel box at 0, the baseline 14.79 becomes 15 and the top 3; rounding the top, 2.48, would
  // give 2.
  return {qRound(x), qRound(y + face.ascent) - face.Ascent()};
}
