// A font's vertical metrics as its own tables give them. Qt 5 and Qt 6 read
// a face's height apart (Qt 5 from the horizontal header, rounded outward to
// whole pixels by FreeType; Qt 6 from the OS/2 table, in 1/64 pixels), so
// text placed by QFontMetrics lands apart by a pixel and a positive
// (cell) font height maps to another em. These metrics are the same in both
// builds and equal Qt 6's QFontMetrics.
//
// Provides:
// [X] FaceMetrics: ascent and descent in pixels (1/64 exact) at a font's
//     pixel size, and the whole-pixel ascent, descent and cell height
// [X] MetricsOf: a font's metrics: the OS/2 table's typographic metrics
//     when it asks for them, else its Windows ascent and descent, else the
//     horizontal header's; QFontMetricsF's where the face has no such tables
// [X] SetMetrics: metrics given to a family at a pixel size, for a face that
//     stands in for another and keeps its cell
// [X] DesignedMetrics: the metrics of an ascent and descent in design units
//     at a pixel size, as MetricsOf scales a face's
// [X] LineTopLeft: where one line of text of a given width lands in a box,
//     aligned as Qt 6's painter aligns a laid-out line: its box placed in
//     exact arithmetic, the pen position then rounded to whole pixels
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

struct FaceMetrics {
  qreal ascent = 0;
  qreal descent = 0;
  int Ascent() const { return qRound(ascent); }
  int Descent() const { return qRound(descent); }
  int Height() const { return Ascent() + Descent(); }
};

// The font's metrics at its pixel size (a font set by point size is measured
// at the pixel size Qt gives it).
FaceMetrics MetricsOf(const QFont& font);
FaceMetrics DesignedMetrics(int ascent, int descent, int unitsPerEm, int pixels);
// From now on, fonts of `family` at `pixels` are measured so (set before
// the first measure of such a font).
void SetMetrics(const QString& family, int pixels, FaceMetrics metrics);

// The top left of the line's cell (its baseline lies Ascent() below) for a
// line `width` pixels wide aligned in `box` (left, centred or right; top,
// centred or bottom; the alignment already made visual).
QPoint LineTopLeft(const QFont& font, const QRect& box, Qt::Alignment alignment, int width);
