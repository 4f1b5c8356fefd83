// Index of this file (search for "[SECTION]"; lines as of writing):
//   Pixel runs, clipped pixels, the line walk ...... line 28
//   Lines, fills and rectangles .................... line 157
//   Ellipses, each shape worked out once ........... line 227
//   Block copies ................................... line 306
//   Blending: premultiplied cells over the target .. line 346

#include "platform/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/BoundedCache.h"
#include "platform/CacheLimits.h"

namespace raster {

COLORREF FromRgb(QRgb rgb) { return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

// [SECTION] Pixel runs, clipped pixels, the line walk

namespace {

// n pixels in one run of memory, in as few calls of the C library as
// possible: for runs as long as a whole image, its large-block paths write
// memory that is not in the cache faster than row-sized copies do.
void FillRun(QRgb* p, size_t n, QRgb rgb) {
  if (rgb == (rgb & 0xFFu) * 0x01010101u) {  // one byte repeated, as white is
    std::memset(p, static_cast<int>(rgb & 0xFFu), n * sizeof(QRgb));
    return;
  }
  const size_t first = std::min<size_t>(n, 64);
  std::fill(p, p + first, rgb);
  for (size_t done = first; done < n;) {  // copy what is filled, doubling it each time
    const size_t chunk = std::min(done, n - done);
    std::memcpy(p + done, p, chunk * sizeof(QRgb));
    done += chunk;
  }
}

// The image's pixels, fetched once per drawing call (every QImage accessor
// checks for sharing, which costs more than the plotting itself).
struct Pixels {
  QRgb* bits;
  int width, height;
  qsizetype stride;  // in pixels
  explicit Pixels(QImage& img)
      : bits(reinterpret_cast<QRgb*>(img.bits())),
        width(img.width()),
        height(img.height()),
        stride(img.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb))) {}
  QRgb* Row(int y) const { return bits + y * stride; }
  // Whether the box spanned by two points lies wholly on the image, so that
  // the pixels between them need no clipping.
  bool Contains(int x0, int y0, int x1, int y1) const {
    return std::min(x0, x1) >= 0 && std::min(y0, y1) >= 0 && std::max(x0, x1) < width && std::max(y0, y1) < height;
  }
  void Plot(int x, int y, QRgb rgb) const {
    if (static_cast<unsigned>(x) < static_cast<unsigned>(width) && static_cast<unsigned>(y) < static_cast<unsigned>(height))
      Row(y)[x] = rgb;
  }
  // A square of side `w` centred on (x, y); width 1 is the pixel itself.
  void PlotWide(int x, int y, int w, QRgb rgb) const {
    if (w <= 1) {
      Plot(x, y, rgb);
      return;
    }
    const int from = -(w / 2);
    for (int dy = from; dy < from + w; ++dy)
      for (int dx = from; dx < from + w; ++dx) Plot(x + dx, y + dy, rgb);
  }
  void Fill(int l, int t, int r, int b, QRgb rgb) const {
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, width);
    b = std::min(b, height);
    if (l >= r || t >= b) return;
    if (l == 0 && r == width && stride == width) {
      FillRun(Row(t), static_cast<size_t>(b - t) * static_cast<size_t>(width), rgb);
      return;
    }
    // One row by hand, the others copied from it (the C library's copy is
    // vectorised; a plain loop at -O2 is not).
    std::fill(Row(t) + l, Row(t) + r, rgb);
    const size_t bytes = static_cast<size_t>(r - l) * sizeof(QRgb);
    for (int y = t + 1; y < b; ++y) std::memcpy(Row(y) + l, Row(t) + l, bytes);
  }
};

// The columns [first, last] of each row of the ellipse inscribed in a box:
// the pixels whose centres lie inside it.
struct EllipseRows {
  int top = 0, rows = 0;
  std::array<std::pair<int, int>, 32> small;  // dots and other small shapes need no allocation
  std::vector<std::pair<int, int>> large;
  std::pair<int, int>* spans;  // first > last: an empty row
  EllipseRows(int l, int t, int r, int b) : top(t), rows(std::max(b - t, 0)) {
    if (rows <= static_cast<int>(small.size())) {
      spans = small.data();
    } else {
      large.resize(static_cast<size_t>(rows));
      spans = large.data();
    }
    std::fill(spans, spans + rows, std::pair<int, int>{1, 0});
    const double a = (r - l) / 2.0, bb = (b - t) / 2.0;
    if (a <= 0 || bb <= 0) return;
    const double cx = l + a, cy = t + bb;
    for (int y = t; y < b; ++y) {
      const double dy = (y + 0.5 - cy) / bb;
      const double rest = 1.0 - dy * dy;
      if (rest < 0) continue;
      const double half = a * std::sqrt(rest);
      int first = l, last = r - 1;
      while (first < r && (first + 0.5) < cx - half) ++first;
      while (last >= l && (last + 0.5) > cx + half) --last;
      spans[static_cast<size_t>(y - t)] = {first, last};
    }
  }
  bool Inside(int x, int y) const {
    if (y < top || y >= top + rows) return false;
    const auto& [first, last] = spans[static_cast<size_t>(y - top)];
    return x >= first && x <= last;
  }
};

// Visits the pixels from (x0, y0) towards (x1, y1), leaving (x1, y1) out.
template <typename Visit>
void Walk(int x0, int y0, int x1, int y1, Visit visit) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  while (x != x1 || y != y1) {
    visit(x, y);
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

}  // namespace

// [SECTION] Lines, fills and rectangles

void Line(QImage& img, int x0, int y0, int x1, int y1, const LinePen& pen, DashPhase& phase) {
  const Pixels px(img);
  const QRgb on = ToRgb(pen.color), gap = ToRgb(pen.gapColor);
  const bool inside = px.Contains(x0, y0, x1, y1);
  if (!pen.dotted && pen.width <= 1) {
    // The trace segments, many and short: no pattern to keep.
    if (inside)
      Walk(x0, y0, x1, y1, [&](int x, int y) { px.Row(y)[x] = on; });
    else
      Walk(x0, y0, x1, y1, [&](int x, int y) { px.Plot(x, y, on); });
    return;
  }
  constexpr int kPattern = kDotOn + kDotOff;
  int dash = phase.position % kPattern;
  if (pen.width <= 1 && (x0 == x1 || y0 == y1)) {
    // Horizontal and vertical dotted lines, the grid: no error term, and the
    // pattern kept by a counter.
    const int steps = std::abs(x1 - x0) + std::abs(y1 - y0);
    const int sx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, sy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    for (int i = 0, x = x0, y = y0; i < steps; ++i, x += sx, y += sy) {
      const bool drawn = dash < kDotOn;
      if (++dash == kPattern) dash = 0;
      if (!drawn && !pen.opaqueGaps) continue;
      if (inside)
        px.Row(y)[x] = drawn ? on : gap;
      else
        px.Plot(x, y, drawn ? on : gap);
    }
    phase.position += steps;
    return;
  }
  // Wide pens, and dotted pens along a slope.
  Walk(x0, y0, x1, y1, [&](int x, int y) {
    if (!pen.dotted) {
      px.PlotWide(x, y, pen.width, on);
      return;
    }
    const bool drawn = dash < kDotOn;
    if (++dash == kPattern) dash = 0;
    ++phase.position;
    if (drawn || pen.opaqueGaps) px.PlotWide(x, y, pen.width, drawn ? on : gap);
  });
}

void FillRect(QImage& img, int l, int t, int r, int b, COLORREF color) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // Pixels shared with another image (see Copy) and about to be covered
  // wholly are not worth copying first: the fill goes to fresh memory.
  if (l <= 0 && t <= 0 && r >= img.width() && b >= img.height() && !img.isDetached())
    img = QImage(img.size(), img.format());
  Pixels(img).Fill(l, t, r, b, ToRgb(color));
}

void Rectangle(QImage& img, int l, int t, int r, int b, const Shape& shape) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const Pixels px(img);
  if (shape.hasFill) px.Fill(l, t, r, b, ToRgb(shape.fill));
  if (!shape.hasOutline) return;
  const int w = std::max(1, shape.outlineWidth);
  const QRgb o = ToRgb(shape.outline);
  px.Fill(l, t, r, std::min(b, t + w), o);
  px.Fill(l, std::max(t, b - w), r, b, o);
  px.Fill(l, t, std::min(r, l + w), b, o);
  px.Fill(std::max(l, r - w), t, r, b, o);
}

// [SECTION] Ellipses, each shape worked out once

namespace {

// The pixels of a w x h box that an ellipse covers: as runs along its rows,
// each all outline (for a pen of the given width) or all inside, and as one
// span per row for shapes drawn in a single colour. Shapes repeat (every
// chart dot is the same), so each is worked out once.
struct EllipseRun {
  int dy, x0, x1;  // columns x0..x1 of row dy
  bool outline;
};

struct EllipseShape {
  std::vector<EllipseRun> runs;
  std::vector<EllipseRun> rows;  // first to last column of each non-empty row
};

EllipseShape MakeEllipseShape(int w, int h, int penWidth) {
  EllipseShape shape;
  const EllipseRows e(0, 0, w, h);
  for (int y = 0; y < h; ++y) {
    const auto [first, last] = e.spans[y];
    if (first <= last) shape.rows.push_back({y, first, last, true});
    for (int x = first; x <= last; ++x) {
      // A pixel belongs to the outline when a pixel within the pen's width
      // of it, up, down, left or right, lies outside the ellipse.
      bool edge = false;
      for (int k = 1; k <= penWidth && !edge; ++k)
        edge = !e.Inside(x - k, y) || !e.Inside(x + k, y) || !e.Inside(x, y - k) || !e.Inside(x, y + k);
      std::vector<EllipseRun>& runs = shape.runs;
      if (!runs.empty() && runs.back().dy == y && runs.back().outline == edge && runs.back().x1 == x - 1)
        runs.back().x1 = x;
      else
        runs.push_back({y, x, x, edge});
    }
  }
  return shape;
}

const EllipseShape& EllipseShapeOf(int w, int h, int penWidth) {
  static platform::BoundedCache<std::map<std::tuple<int, int, int>, EllipseShape>, platform::cache_limits::kEllipseShapes>
      cache;
  static std::tuple<int, int, int> lastKey{-1, -1, -1};
  static const EllipseShape* last = nullptr;
  const auto key = std::make_tuple(w, h, penWidth);
  if (last && key == lastKey) return *last;
  last = cache.Find(key);
  if (!last) last = &cache.Insert(key, MakeEllipseShape(w, h, penWidth));
  lastKey = key;
  return *last;
}

}  // namespace

void Ellipse(QImage& img, int l, int t, int r, int b, const Shape& shape) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const int w = r - l, h = b - t;
  if (w <= 0 || h <= 0) return;
  const Pixels px(img);
  const QRgb fill = ToRgb(shape.fill), outline = ToRgb(shape.outline);
  const bool inside = px.Contains(l, t, r - 1, b - 1);
  const EllipseShape& cached = EllipseShapeOf(w, h, std::max(1, shape.outlineWidth));
  // A dot whose pen and brush have one colour is one span per row.
  const bool oneColour = shape.hasOutline && shape.hasFill && fill == outline;
  for (const EllipseRun& run : oneColour ? cached.rows : cached.runs) {
    const bool isOutline = run.outline && shape.hasOutline;
    if (!isOutline && !shape.hasFill) continue;
    const QRgb rgb = isOutline ? outline : fill;
    if (inside) {
      QRgb* row = px.Row(t + run.dy) + l;
      std::fill(row + run.x0, row + run.x1 + 1, rgb);
    } else {
      for (int x = run.x0; x <= run.x1; ++x) px.Plot(l + x, t + run.dy, rgb);
    }
  }
}

// [SECTION] Block copies

namespace {

// A w x h block from src at (sx, sy) to dst at (x, y), clipped against the
// source, then the destination.
struct BlockTransfer {
  int x, y, w, h, sx, sy;
  BlockTransfer(const QImage& dst, int x, int y, int w, int h, const QImage& src, int sx, int sy)
      : x(x), y(y), w(w), h(h), sx(sx), sy(sy) {
    if (this->sx < 0) { this->x -= this->sx; this->w += this->sx; this->sx = 0; }
    if (this->sy < 0) { this->y -= this->sy; this->h += this->sy; this->sy = 0; }
    this->w = std::min(this->w, src.width() - this->sx);
    this->h = std::min(this->h, src.height() - this->sy);
    if (this->x < 0) { this->sx -= this->x; this->w += this->x; this->x = 0; }
    if (this->y < 0) { this->sy -= this->y; this->h += this->y; this->y = 0; }
    this->w = std::min(this->w, dst.width() - this->x);
    this->h = std::min(this->h, dst.height() - this->y);
  }
  bool Empty() const { return w <= 0 || h <= 0; }
};

}  // namespace

void Copy(QImage& dst, int x, int y, int w, int h, const QImage& src, int sx, int sy) {
  const BlockTransfer b(dst, x, y, w, h, src, sx, sy);
  if (b.Empty() || (&dst == &src && b.x == b.sx && b.y == b.sy)) return;  // already there
  // A whole image onto one of the same size and format: the two share the
  // pixels until either is drawn on again, when it takes its own copy.
  if (b.x == 0 && b.y == 0 && b.sx == 0 && b.sy == 0 && b.w == dst.width() && b.h == dst.height() &&
      src.size() == dst.size() && src.format() == dst.format()) {
    dst = src;
    return;
  }
  const Pixels to(dst);
  const auto* from = reinterpret_cast<const QRgb*>(src.constBits());
  const qsizetype fromStride = src.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  for (int row = 0; row < b.h; ++row) std::copy_n(from + (b.sy + row) * fromStride + b.sx, b.w, to.Row(b.y + row) + b.x);
}

// [SECTION] Blending: premultiplied cells over the target

namespace {

// Puts each pixel of src over dst's with its top left at (x, y), clipped to
// dst: over(source, destination) gives the new destination pixel.
template <typename Over>
void PutOver(QImage& dst, int x, int y, const QImage& src, Over over) {
  const BlockTransfer b(dst, x, y, src.width(), src.height(), src, 0, 0);
  if (b.Empty()) return;
  const Pixels to(dst);
  const auto* from = reinterpret_cast<const QRgb*>(src.constBits());
  const qsizetype fromStride = src.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  for (int row = 0; row < b.h; ++row) {
    const QRgb* s = from + (b.sy + row) * fromStride + b.sx;
    QRgb* d = to.Row(b.y + row) + b.x;
    for (int col = 0; col < b.w; ++col) d[col] = over(s[col], d[col]);
  }
}

// pixel * a / 255 in each channel, two channels at once as the two 8-bit
// lanes of each 16-bit half, the division rounded as Qt rounds it.
std::uint32_t Scaled(std::uint32_t pixel, std::uint32_t a) {
  std::uint32_t rb = (pixel & 0xFF00FFu) * a;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
  std::uint32_t ag = ((pixel >> 8) & 0xFF00FFu) * a;
  ag = (ag + ((ag >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
  return ag | rb;
}

}  // namespace

void SourceOver(QImage& dst, int x, int y, const QImage& src) {
  PutOver(dst, x, y, src, [](QRgb p, QRgb q) -> QRgb {
    if (p >= 0xFF000000u) return p;
    if (p == 0) return q;
    return p + Scaled(q, qAlpha(~p));
  });
}

void Blend(QImage& dst, int x, int y, const QImage& src) {
  PutOver(dst, x, y, src, [](QRgb p, QRgb q) -> QRgb {
    const int a = qAlpha(p);
    if (a == 255) return p;
    if (a == 0) return q;
    return qRgb(qRed(p) + qRed(q) * (255 - a) / 255, qGreen(p) + qGreen(q) * (255 - a) / 255,
                qBlue(p) + qBlue(q) * (255 - a) / 255);
  });
}

}  // namespace raster
