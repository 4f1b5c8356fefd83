#include "platform/FontMap.h"

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/FaceMetrics.h"
#include "platform/QtCompat.h"

namespace {

// The IPA faces the mapping stands for. Their design fixes the layout:
// 2048 units per em, an ascent of 1802 and a descent of 401 units (their
// Windows metrics, shared by both), and the letters A to Z and a to z
// 53248 (IPAGothic: half an em each) and 62998 units wide.
struct Reference {
  const char* family;
  bool fixedPitch;
  int alphabetUnits;
};
constexpr Reference kGothic{"IPAGothic", true, 53248}, kPGothic{"IPAPGothic", false, 62998};
constexpr int kUnitsPerEm = 2048, kAscentUnits = 1802, kDescentUnits = 401;
const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

const Reference& ReferenceFor(const char* face) {
  return QString::fromUtf8(face ? face : "").contains(QStringLiteral("Ｐ")) ? kPGothic : kGothic;
}

int ReferenceCell(int pixels) { return DesignedMetrics(kAscentUnits, kDescentUnits, kUnitsPerEm, pixels).Height(); }


int ReferenceAlphabet(const Reference& r, int pixels) {
  return static_cast<int>(static_cast<long long>(r.alphabetUnits) * pixels / kUnitsPerEm);
}

// A face as the mapping sets it up: hinted in full and drawn without grey
// levels, so that every build draws the same pixels. At the light hinting
// Qt picks by default, Qt 5 draws every glyph not at x = 0 shifted by 1/64
// pixel (its sub-pixel positions), in other grey levels than Qt 6; and
// FreeType's grey-level rasteriser divides in the width of a long, so the
// i386 library (32-bit long) gives some glyphs other grey levels than the
// amd64 one at any hinting (a 14-pixel "0", a 12-pixel "9"). Its bilevel
// rasteriser is exact in both, and fully hinted glyphs sit on whole pixels.
QFont Face(const QString& family, int weight, int pixels) {
  QFont f(family);
  f.setStyleHint(QFont::Monospace);
  f.setHintingPreference(QFont::PreferFullHinting);
  f.setStyleStrategy(QFont::NoAntialias);
  f.setWeight(weight >= 600 ? QFont::Bold : QFont::Normal);
  f.setPixelSize(std::max(1, pixels));
  return f;
}

bool FixedPitch(const QString& family) {
  const QFontMetrics fm(Face(family, 400, 20));
  return fm.horizontalAdvance(QLatin1Char('i')) == fm.horizontalAdvance(QLatin1Char('M'));
}

// The installed family that draws for a reference face: the face itself;
// else the Japanese family that suits best (the same pitch first, then a
// Japanese gothic before another), the first such in the database's order;
// else the reference's name, left to Qt's own fallback.
QString FamilyFor(const Reference& r) {
  static QHash<QString, QString> chosen;
  const QString name = QString::fromLatin1(r.family);
  auto it = chosen.constFind(name);
  if (it != chosen.constEnd()) return *it;
  QString best = name;
  if (!compat::HasFontFamily(name)) {
    int bestScore = -1;
    for (const QString& family : compat::JapaneseFamilies()) {
      const bool japanese = family.contains(QLatin1String("JP")) || family.contains(QLatin1String("Japan"));
      const bool gothic = !family.contains(QLatin1String("Serif")) && !family.contains(QLatin1String("Mincho")) &&
                          !family.contains(QStringLiteral("明朝"));
      const int score = (FixedPitch(family) == r.fixedPitch) * 4 + japanese * 2 + gothic;
      if (score > bestScore) bestScore = score, best = family;
    }
  }
  return *chosen.insert(name, best);
}

// Characters whose ink reaches about as high and as low as any of the
// window's: the printable ASCII and a few kana and kanji.
const QString kInkProbe = QStringLiteral(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                         "abcdefghijklmnopqrstuvwxyz{|}~あアｱﾊﾞ間隔経過時情報").append(QChar(0x3002));

// The rows and columns a text's ink covers, from the pen position on the
// baseline, as the font draws it.
QRect InkOf(const QFont& font, const QString& text) {
  const QFontMetrics fm(font);
  const int pad = 2 * fm.height();
  QImage image(fm.horizontalAdvance(text) + 2 * pad, 3 * pad, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(pad, 2 * pad, text);
  }
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x])) ink |= QRect(x, y, 1, 1);
  }
  return ink.translated(-pad, -2 * pad);
}

// The font for a reference face at an em of `pixels`: the face itself at
// that em, or the stand-in at the largest em whose letters are no wider
// than the face's and whose ink fits the face's cell height. The stand-in
// is given the face's cell, its baseline as low as its ink needs.
QFont Mapped(const Reference& r, int weight, int pixels) {
  const QString family = FamilyFor(r);
  QFont f = Face(family, weight, pixels);
  if (family == QLatin1String(r.family)) return f;
  const int cell = ReferenceCell(pixels), alphabet = ReferenceAlphabet(r, pixels);
  QRect ink;
  for (int em = pixels; em >= 1; --em) {
    f.setPixelSize(em);
    const QFontMetrics fm(f);
    ink = InkOf(f, kInkProbe);
    if (em == 1 || (ink.height() <= cell && fm.horizontalAdvance(kAlphabet) <= alphabet)) break;
  }
  const int ascent = std::clamp(-ink.top(), 0, cell);
  SetMetrics(family, f.pixelSize(), {qreal(ascent), qreal(cell - ascent)});
  return f;
}

constexpr int kDefaultPixels = 14;

}  // namespace

namespace gdi {

QFont DefaultFont() { return Mapped(kGothic, 400, kDefaultPixels); }

QFont MapFont(const char* face, int height, int weight, BYTE /*charset*/) {
  const Reference& r = ReferenceFor(face);
  int pixels = kDefaultPixels;
  if (height < 0) {
    pixels = -height;
  } else if (height > 0) {
    // The reference face's cell height at 100 pixels tells how the em scales.
    pixels = std::max(1, static_cast<int>(std::lround(height * 100.0 / ReferenceCell(100))));
  }
  return Mapped(r, weight, pixels);
}

int AlphabetWidth(const char* face, int pixels) { return ReferenceAlphabet(ReferenceFor(face), pixels); }

QStringList MissingFaces() {
  QStringList missing;
  for (const Reference* r : {&kGothic, &kPGothic})
    if (!compat::HasFontFamily(QString::fromLatin1(r->family))) missing << QString::fromLatin1(r->family);
  return missing;
}

}  // namespace gdi
