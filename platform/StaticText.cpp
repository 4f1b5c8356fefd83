#include "platform/StaticText.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QVarLengthArray>

#include "platform/DevicePixels.h"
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
using FontCells = QHash<quint64, Cell>;

// Keyed by the font itself: two fonts that share their data compare equal at
// once, where a key string would be formatted on every paint.
FontCells& CellsInFont(const QFont& font) {
  static QHash<QFont, FontCells> fonts;
  auto it = fonts.find(font);
  if (it == fonts.end()) {
    if (fonts.size() > 16) fonts.clear();
    it = fonts.insert(font, {});
  }
  return *it;
}

const Cell& CellFor(FontCells& cells, const QFont& font, const QFontMetrics& fm, QRgb colour, char16_t c) {
  const quint64 key = quint64{colour} << 16 | c;
  auto it = cells.constFind(key);
  if (it != cells.constEnd()) return *it;
  if (cells.size() > 1024) cells.clear();
  const QString text{QChar(c)};
  const int advance = fm.horizontalAdvance(text), pad = fm.height();
  QImage image(advance + 2 * pad, fm.height(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor::fromRgba(colour));
    p.drawText(pad, fm.ascent(), text);
  }
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x])) ink |= QRect(x, y, 1, 1);
  }
  Cell cell{ink.isEmpty() ? QImage() : image.copy(ink), ink.topLeft() - QPoint(pad, 0), advance};
  return *cells.insert(key, cell);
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
  const QRgb colour = label.palette().color(label.foregroundRole()).rgba();
  CellRow cells;
  for (QChar c : label.DrawnText()) cells.append(CellFor(inFont, label.font(), fm, colour, c.unicode()));
  return cells;
}

int WidthOf(const CellRow& cells) {
  int width = 0;
  for (const Cell& cell : cells) width += cell.advance;
  return width;
}

// Calls f(i, cell, at) for each character i that has ink, with at the top
// left of its ink when the pen starts at pen (x, and the line's top).
template <typename F>
void EachInk(const CellRow& cells, QPoint pen, F f) {
  for (CellRow::size_type i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    if (!cell.ink.isNull()) f(i, cell, pen + cell.offset);
    pen.rx() += cell.advance;
  }
}

// Whether every character's ink, with the pen starting at pen, lies in inside.
bool AllInkInside(const CellRow& cells, QPoint pen, const QRect& inside) {
  bool all = true;
  EachInk(cells, pen, [&](auto, const Cell& cell, QPoint at) { all = all && inside.contains(QRect(at, cell.ink.size())); });
  return all;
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
  QImage composed(WidthOf(cells), fontMetrics().height(), QImage::Format_ARGB32_Premultiplied);
  composed.fill(Qt::transparent);
  QPainter p(&composed);
  EachInk(cells, QPoint(0, 0), [&](auto, const Cell& cell, QPoint at) { p.drawImage(at, cell.ink); });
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
  const QPoint pen = PenStart(WidthOf(cells));
  if (!compat::kEdgeGlyphsDrawnApart || AllInkInside(cells, pen, InsideWindow())) {
    // The painter's own arithmetic, without setting a painter up each second.
    EachInk(cells, pen, [&](auto, const Cell& cell, QPoint at) { raster::SourceOver(image, at.x(), at.y(), cell.ink); });
    return true;
  }
  QPainter p(&image);
  DrawLine(p);
  return true;
}

QPoint StaticTextWidget::PenStart(int width) const {
  // Placed as the painter places a laid-out line: its box aligned in exact
  // arithmetic, the pen position then rounded to whole pixels.
  const QFontMetricsF fmf(font());
  const qreal height = fmf.ascent() + fmf.descent();
  const QRect cr = contentsRect();
  const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
  qreal x = cr.left(), y = cr.top();
  if (a & Qt::AlignHCenter) x += (cr.width() - width) / 2.0;
  else if (a & Qt::AlignRight) x += cr.width() - width;
  if (a & Qt::AlignVCenter) y += (cr.height() - height) / 2;
  else if (a & Qt::AlignBottom) y += cr.height() - height;
  return {qRound(x), qRound(y + fmf.ascent()) - fontMetrics().ascent()};
}

// Inside the window's picture by a pixel all round: Qt 5 draws a glyph whose
// ink reaches the edge of the window's picture in other grey levels than a
// whole one, so such a character (of a label at the window's edge) is left
// to Qt, as QLabel draws it.
QRect StaticTextWidget::InsideWindow() const {
  return QRect(mapFrom(window(), QPoint(0, 0)), window()->size()).adjusted(1, 1, -1, -1);
}

void StaticTextWidget::DrawLine(QPainter& p) const {
  const CellRow cells = CellsOf(*this);
  const QPoint pen = PenStart(WidthOf(cells));
  const QRect inside = compat::kEdgeGlyphsDrawnApart ? InsideWindow() : QRect();
  const QString text = DrawnText();
  EachInk(cells, pen, [&](auto i, const Cell& cell, QPoint at) {
    const QRect ink(at, cell.ink.size());
    if (!compat::kEdgeGlyphsDrawnApart || inside.contains(ink)) {
      p.drawImage(at, cell.ink);
      return;
    }
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(at.x() - cell.offset.x(), at.y() - cell.offset.y() + fontMetrics().ascent(), QString(text[i]));
  });
}
