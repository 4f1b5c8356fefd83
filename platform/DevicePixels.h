// A control's picture, drawn at one pixel per logical pixel, as a window
// whose device pixel ratio is not 1 (a scaled screen: QT_SCALE_FACTOR,
// Xft.dpi) shows it.
//
// Provides:
// [X] DeviceRect: the device pixels a rectangle of a window covers, its edges
//     scaled and rounded, so that areas which touch still touch
// [X] Scaler: a picture scaled to the size of its device rectangle, each
//     pixel a block of whole pixels at a whole ratio, smoothly at any other;
//     its buffer is kept from one picture to the next
// [X] DrawScaled: the same pixels through Qt's paint pass, so that the
//     direct path (Present.h) and the paint pass show one picture
// [ ] drawing at the scale itself: the program's pictures keep their exact
//     pixel rules at one pixel per logical pixel, and are scaled after
#pragma once

#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

namespace present {

// The device pixels that `logical` (window coordinates) covers at ratio.
QRect DeviceRect(const QRect& logical, qreal ratio);

// Whether ratio is whole: pictures are then scaled in blocks, else smoothly.
bool WholeRatio(qreal ratio);

class Scaler {
 public:
  // image (Format_RGB32) scaled to device, its size at ratio, in Format_RGB32.
  const QImage& Scaled(const QImage& image, QSize device, qreal ratio);

 private:
  QImage m_scaled;
};

// Draws image, whose top left lies at `at` in widget, with a painter open on
// widget, covering the device pixels its area covers.
void DrawScaled(QPainter& p, const QWidget& widget, QPoint at, const QImage& image, Scaler& scaler);

}  // namespace present
