#include "platform/StaticText.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyle>

namespace {

struct CellKey {
  QString font;
  QRgb colour;
  char16_t character;
  bool operator==(const CellKey&) const = default;
};
size_t qHash(const CellKey& k, size_t seed = 0) { return qHashMulti(seed, k.font, k.colour, k.character); }

// A character's ink, cut from a transparent cell it was drawn on, and where
// that ink lies from the pen position on the line's top.
struct Cell {
  QImage ink;  // null for a character without ink, such as a space
  QPoint offset;
  int advance;
};

const Cell& CellFor(const QString& fontKey, const QFont& font, const QFontMetrics& fm, QRgb colour, char16_t c) {
  static QHash<CellKey, Cell> cells;
  const CellKey key{fontKey, colour, c};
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

}  // namespace

StaticTextWidget::StaticTextWidget(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
}

QImage StaticTextWidget::ComposedLine() const {
  const QString line = text();
  if (!ComposableLine(line)) return {};
  const QFontMetrics fm = fontMetrics();
  QImage composed(LineWidth(), fm.height(), QImage::Format_ARGB32_Premultiplied);
  composed.fill(Qt::transparent);
  QPainter p(&composed);
  DrawLine(p, 0, 0);
  return composed;
}

int StaticTextWidget::LineWidth() const {
  const QString fontKey = font().key();
  const QFontMetrics fm = fontMetrics();
  const QRgb colour = palette().color(foregroundRole()).rgba();
  int width = 0;
  for (QChar c : text()) width += CellFor(fontKey, font(), fm, colour, c.unicode()).advance;
  return width;
}

void StaticTextWidget::DrawLine(QPainter& p, int x, int top) const {
  const QString fontKey = font().key();
  const QFontMetrics fm = fontMetrics();
  const QRgb colour = palette().color(foregroundRole()).rgba();
  for (QChar c : text()) {
    const Cell& cell = CellFor(fontKey, font(), fm, colour, c.unicode());
    if (!cell.ink.isNull()) p.drawImage(QPoint(x, top) + cell.offset, cell.ink);
    x += cell.advance;
  }
}

void StaticTextWidget::paintEvent(QPaintEvent* e) {
  if (text().isEmpty() || !ComposableLine(text())) {
    QLabel::paintEvent(e);
    return;
  }
  // Placed as the painter places a laid-out line: its box aligned in exact
  // arithmetic, the pen position then rounded to whole pixels.
  const QFontMetrics fm = fontMetrics();
  const QFontMetricsF fmf(font());
  const qreal width = LineWidth(), height = fmf.ascent() + fmf.descent();
  const QRect cr = contentsRect();
  const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
  qreal x = cr.left(), y = cr.top();
  if (a & Qt::AlignHCenter) x += (cr.width() - width) / 2;
  else if (a & Qt::AlignRight) x += cr.width() - width;
  if (a & Qt::AlignVCenter) y += (cr.height() - height) / 2;
  else if (a & Qt::AlignBottom) y += cr.height() - height;
  QPainter p(this);
  DrawLine(p, qRound(x), qRound(y + fmf.ascent()) - fm.ascent());
}
