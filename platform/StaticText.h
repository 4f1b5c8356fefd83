// The widget of a static text control.
//
// Provides:
// [X] StaticTextWidget, a QLabel whose one line of plain text is painted from
//     cached cells of its characters, left, centred or right, at the top or
//     centred vertically. Shaping a line costs far more than drawing it, and
//     the elapsed-time text changes every second; each character is shaped once.
// [X] texts the cells cannot stand for (several lines, combining marks,
//     characters outside the basic plane) painted by QLabel itself
#pragma once

#include <QImage>
#include <QLabel>

class StaticTextWidget : public QLabel {
 public:
  StaticTextWidget(const QString& text, QWidget* parent);

  // The line as composed from character cells, as wide as its advances, or
  // a null image when the text is one QLabel paints itself. For tests.
  QImage ComposedLine() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
};
