#include "platform/StaticText.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QVarLengthArray>

#include "platform/BoundedCache.h"
#include "platform/CacheLimits.h"
#include "platform/DevicePixels.h"
#include "platform/FaceMetrics.h"
#include "platform/QtCompat.h"
#include "platform/Raster.h"

namespace {

// A character's ink, cut from a transparent cell it was drawn on, and where
// that ink lies from the pen position on the line's top.
struct Cell {
  QImage ink;  // null for a character without ink, such as a space
  QPoint offset;
  int advance;
};

// The cells drawn so far in one font, by colour and character.
using FontCells = platform::BoundedCache<QHash<quint64, Cell>, platform::cache_limits::kGlyphsPerFont>;

// Keyed by the font itself: two fonts that share their data compare equal at
// once, where a key string would be formatted on every paint.
FontCells& CellsInFont(const QFont& font) {
  static platform::BoundedCache<QHash<QFont, FontCells>, platform::cache_limits::kFontsWithGlyphs> fonts;
  if (FontCells* cells = fonts.Find(font)) return *cells;
  return fonts.Insert(font, {});
}

const Cell& CellFor(FontCells& cells, const QFont& font, const QFontMetrics& fm, const FaceMetrics& face, QRgb colour,
                    char16_t c) {
  const quint64 key = quint64{colour} << 16 | c;
  if (const Cell* cell = cells.Find(key)) return *cell;
  const QString text{QChar(c)};
  const int advance = fm.horizontalAdvance(text), pad = face.Height();
  QImage image(advance + 2 * pad, face.Height(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor::fromRgba(colour));
    p.drawText(pad, face.Ascent(), text);
  }
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x])) ink |= QRect(x, y, 1, 1);
  }
  Cell cell{ink.isEmpty() ? QImage() : image.copy(ink), ink.topLeft() - QPoint(pad, 0), advance};
  return cells.Insert(key, std::move(cell));
}

// One line of characters that each stand alone: no line breaks, tabs,
// combining marks or surrogate pairs.
bool ComposableLine(const QString& text) {
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.isSurrogate() || c.isMark()) return false;
  return true;
}

// The cells of a label's characters, in order, each looked up once.
using CellRow = QVarLengthArray<Cell, 32>;

CellRow CellsOf(const StaticTextWidget& label) {
  FontCells& inFont = CellsInFont(label.font());
  const QFontMetrics fm = label.fontMetrics();
  const FaceMetrics face = MetricsOf(label.font());
  const QRgb colour = label.palette().color(label.foregroundRole()).rgba();
  CellRow cells;
  for (QChar c : label.DrawnText()) cells.append(CellFor(inFont, label.font(), fm, face, colour, c.unicode()));
  return cells;
}

int WidthOf(const CellRow& cells) {
  int width = 0;
  for (const Cell& cell : cells) width += cell.advance;
  return width;
}

// Calls f(cell, at) for each character that has ink, with at the top
// left of its ink when the pen starts at pen (x, and the line's top).
template <typename F>
void EachInk(const CellRow& cells, QPoint pen, F f) {
  for (const Cell& cell : cells) {
    if (!cell.ink.isNull()) f(cell, pen + cell.offset);
    pen.rx() += cell.advance;
  }
}

}  // namespace

StaticTextWidget::StaticTextWidget(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
}

bool StaticTextWidget::SetTextUnpainted(const QString& text) {
  if (!ComposableLine(text)) return false;
  m_unpainted = text;
  return true;
}

void StaticTextWidget::SetTextPainted(const QString& text) {
  const bool wasUnpainted = m_unpainted.has_value();
  m_unpainted.reset();
  setText(text);
  if (wasUnpainted) update();  // the label may have held this text all along
}

QImage StaticTextWidget::ComposedLine() const {
  if (!ComposableLine(DrawnText())) return {};
  const CellRow cells = CellsOf(*this);
  QImage composed(WidthOf(cells), MetricsOf(font()).Height(), QImage::Format_ARGB32_Premultiplied);
  composed.fill(Qt::transparent);
  QPainter p(&composed);
  EachInk(cells, QPoint(0, 0), [&](const Cell& cell, QPoint at) { p.drawImage(at, cell.ink); });
  return composed;
}

void StaticTextWidget::paintEvent(QPaintEvent* e) {
  const QString drawn = DrawnText();
  if (drawn.isEmpty() || !ComposableLine(drawn)) {
    QLabel::paintEvent(e);
    return;
  }
  QPainter p(this);
  // The cells are drawn at one pixel per logical pixel: a screen scaled by
  // a fraction shows them smoothly, as it shows the direct path's pictures.
  if (!present::WholeRatio(devicePixelRatioF())) p.setRenderHint(QPainter::SmoothPixmapTransform);
  DrawLine(p);
}

bool StaticTextWidget::RenderLine(QImage& image) const {
  const QBrush background = palette().brush(QPalette::Window);
  if (!ComposableLine(DrawnText()) || background.style() != Qt::SolidPattern || image.size() != size()) return false;
  image.fill(background.color());
  const CellRow cells = CellsOf(*this);
  // The painter's own arithmetic, without setting a painter up each second.
  EachInk(cells, PenStart(WidthOf(cells)),
          [&](const Cell& cell, QPoint at) { raster::SourceOver(image, at.x(), at.y(), cell.ink); });
  return true;
}

QPoint StaticTextWidget::PenStart(int width) const {
  return LineTopLeft(font(), contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), width);
}

void StaticTextWidget::DrawLine(QPainter& p) const {
  const CellRow cells = CellsOf(*this);
  EachInk(cells, PenStart(WidthOf(cells)), [&](const Cell& cell, QPoint at) { p.drawImage(at, cell.ink); });
}
