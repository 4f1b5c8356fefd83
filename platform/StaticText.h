// The widget of a static text control.
//
// Provides:
// [X] StaticTextWidget, a QLabel whose one line of plain text is painted from
//     cached cells of its characters, left, centred or right, at the top or
//     centred vertically. Shaping a line costs far more than drawing it, and
//     the elapsed-time text changes every second; each character is shaped once.
// [X] texts the cells cannot stand for (several lines, combining marks,
//     characters outside the basic plane) painted by QLabel itself
// [X] a text set without asking Qt for a repaint, for a caller that puts the
//     label's pixels on the screen itself; QLabel's own text is then left
//     behind (it keeps what it had), so such a caller sets texts painted
//     while assistive technology reads the window
#pragma once

#include <QImage>
#include <QLabel>
#include <optional>

class QPainter;

class StaticTextWidget : public QLabel {
 public:
  StaticTextWidget(const QString& text, QWidget* parent);

  // The text to draw: the last one set, painted or not.
  QString DrawnText() const { return m_unpainted ? *m_unpainted : text(); }

  // Sets the text without a repaint; false (and nothing set) for a text the
  // cells cannot stand for.
  bool SetTextUnpainted(const QString& text);
  // Sets the text as QLabel does, with its repaint.
  void SetTextPainted(const QString& text);

  // Draws the label as the window shows it, over the dialog's solid
  // background, into an image of its size; false for a text QLabel paints
  // itself or a background that is not one colour.
  bool RenderLine(QImage& image) const;

  // The line as composed from character cells, as wide as its advances, or
  // a null image when the text is one QLabel paints itself. For tests.
  QImage ComposedLine() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void DrawLine(QPainter& p) const;
  // Where the pen starts a line of the given width: its x and the line's top.
  QPoint PenStart(int width) const;

  std::optional<QString> m_unpainted;
};
