#include "platform/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace raster {

QRgb ToRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF FromRgb(QRgb rgb) { return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

namespace {

inline void Plot(QImage& img, int x, int y, QRgb rgb) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
  reinterpret_cast<QRgb*>(img.scanLine(y))[x] = rgb;
}

// A square of side `width` centred on (x, y); width 1 is the pixel itself.
inline void PlotWide(QImage& img, int x, int y, int width, QRgb rgb) {
  if (width <= 1) {
    Plot(img, x, y, rgb);
    return;
  }
  const int from = -(width / 2);
  for (int dy = from; dy < from + width; ++dy)
    for (int dx = from; dx < from + width; ++dx) Plot(img, x + dx, y + dy, rgb);
}

// Pixels of the ellipse inscribed in the box, one row at a time: the columns
// [first, last] of row y, or none. Pixel centres inside the ellipse count.
bool EllipseSpan(int l, int t, int r, int b, int y, int& first, int& last) {
  const double a = (r - l) / 2.0, bb = (b - t) / 2.0;
  if (a <= 0 || bb <= 0) return false;
  const double cx = l + a, cy = t + bb;
  const double dy = (y + 0.5 - cy) / bb;
  const double rest = 1.0 - dy * dy;
  if (rest < 0) return false;
  const double half = a * std::sqrt(rest);
  first = l;
  while (first < r && (first + 0.5) < cx - half) ++first;
  last = r - 1;
  while (last >= l && (last + 0.5) > cx + half) --last;
  return first <= last;
}

}  // namespace

void Line(QImage& img, int x0, int y0, int x1, int y1, const LinePen& pen, DashPhase& phase) {
  const QRgb on = ToRgb(pen.color), gap = ToRgb(pen.gapColor);
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  while (x != x1 || y != y1) {
    if (!pen.dotted) {
      PlotWide(img, x, y, pen.width, on);
    } else {
      const bool drawn = phase.position % (kDotOn + kDotOff) < kDotOn;
      if (drawn)
        PlotWide(img, x, y, pen.width, on);
      else if (pen.opaqueGaps)
        PlotWide(img, x, y, pen.width, gap);
      ++phase.position;
    }
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void FillRect(QImage& img, int l, int t, int r, int b, COLORREF color) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, img.width());
  b = std::min(b, img.height());
  const QRgb rgb = ToRgb(color);
  for (int y = t; y < b; ++y) std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(y)) + l, std::max(0, r - l), rgb);
}

void Rectangle(QImage& img, int l, int t, int r, int b, const Shape& shape) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (shape.hasFill) FillRect(img, l, t, r, b, shape.fill);
  if (!shape.hasOutline) return;
  const int w = std::max(1, shape.outlineWidth);
  FillRect(img, l, t, r, std::min(b, t + w), shape.outline);
  FillRect(img, l, std::max(t, b - w), r, b, shape.outline);
  FillRect(img, l, t, std::min(r, l + w), b, shape.outline);
  FillRect(img, std::max(l, r - w), t, r, b, shape.outline);
}

void Ellipse(QImage& img, int l, int t, int r, int b, const Shape& shape) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const int w = std::max(1, shape.outlineWidth);
  const QRgb fill = ToRgb(shape.fill), outline = ToRgb(shape.outline);
  for (int y = t; y < b; ++y) {
    int first = 0, last = 0;
    if (!EllipseSpan(l, t, r, b, y, first, last)) continue;
    for (int x = first; x <= last; ++x) {
      // A pixel belongs to the outline when a pixel within the pen's width of
      // it, up, down, left or right, lies outside the ellipse.
      bool edge = false;
      for (int k = 1; k <= w && !edge; ++k) {
        int f = 0, e = 0;
        edge = x - k < first || x + k > last || !EllipseSpan(l, t, r, b, y - k, f, e) || x < f || x > e ||
               !EllipseSpan(l, t, r, b, y + k, f, e) || x < f || x > e;
      }
      if (edge && shape.hasOutline)
        Plot(img, x, y, outline);
      else if (shape.hasFill)
        Plot(img, x, y, fill);
    }
  }
}

void Copy(QImage& dst, int x, int y, int w, int h, const QImage& src, int sx, int sy) {
  // Clip against the source, then the destination.
  if (sx < 0) { x -= sx; w += sx; sx = 0; }
  if (sy < 0) { y -= sy; h += sy; sy = 0; }
  w = std::min(w, src.width() - sx);
  h = std::min(h, src.height() - sy);
  if (x < 0) { sx -= x; w += x; x = 0; }
  if (y < 0) { sy -= y; h += y; y = 0; }
  w = std::min(w, dst.width() - x);
  h = std::min(h, dst.height() - y);
  if (w <= 0 || h <= 0) return;
  for (int row = 0; row < h; ++row) {
    const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(sy + row)) + sx;
    std::copy_n(from, w, reinterpret_cast<QRgb*>(dst.scanLine(y + row)) + x);
  }
}

}  // namespace raster
