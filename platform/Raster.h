// Pixel rules of the drawing layer, on 32-bit QImage memory. Plain pixel
// arithmetic; no QPainter is involved.
//
// Provides:
// [X] Line: the end pixel left out, solid or dotted, any width
// [X] Rectangle and Ellipse: columns l..r-1 and rows t..b-1, outline and fill
// [X] FillRect: solid fills
// [X] Copy: block copies, clipped to both images
// [X] Blend: a premultiplied cell put over the target, clipped
// [X] SourceOver: the same in Qt's own arithmetic, so that the pixels are
//     those QPainter::drawImage gives
// [ ] raster operations other than copy and white fill, patterns, regions
#pragma once

#include <QImage>

#include "platform/WinTypes.h"

namespace raster {

inline QRgb ToRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromRgb(QRgb rgb);

// Where a dotted line is in its on/off pattern; kept between the segments of a
// path so that a polyline continues its pattern.
struct DashPhase {
  int position = 0;
};

// The dotted pen's pattern: kDotOn pixels drawn, kDotOff pixels left as gaps.
constexpr int kDotOn = 3;
constexpr int kDotOff = 3;

struct LinePen {
  COLORREF color = 0;
  int width = 1;
  bool dotted = false;
  bool opaqueGaps = true;  // gaps of a dotted pen take gapColor
  COLORREF gapColor = 0xFFFFFF;
};

// Plots from (x0, y0) towards (x1, y1), leaving (x1, y1) out.
void Line(QImage& img, int x0, int y0, int x1, int y1, const LinePen& pen, DashPhase& phase);

void FillRect(QImage& img, int l, int t, int r, int b, COLORREF color);

struct Shape {
  bool hasOutline = true;
  COLORREF outline = 0;
  int outlineWidth = 1;
  bool hasFill = true;
  COLORREF fill = 0xFFFFFF;
};

void Rectangle(QImage& img, int l, int t, int r, int b, const Shape& shape);
void Ellipse(QImage& img, int l, int t, int r, int b, const Shape& shape);

// Copies w x h pixels from src at (sx, sy) to dst at (x, y), clipped to both.
void Copy(QImage& dst, int x, int y, int w, int h, const QImage& src, int sx, int sy);

// Puts src (premultiplied ARGB) over dst with its top left at (x, y), clipped
// to dst: opaque pixels replace, transparent ones leave dst as it is, the
// others blend.
void Blend(QImage& dst, int x, int y, const QImage& src);

// Puts src (premultiplied ARGB) over dst with its top left at (x, y), clipped,
// to the pixel as QPainter draws an image at a whole-pixel position:
// each channel becomes s + d * (255 - alpha) / 255, the division rounded as
// (t + t / 256 + 128) / 256.
void SourceOver(QImage& dst, int x, int y, const QImage& src);

}  // namespace raster
