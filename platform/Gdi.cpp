// Index of this file (search for "[SECTION]"; lines as of writing):
//   Live counts, stock objects, cached text cells ......... line 20
//   Drawing objects: pens, brushes, fonts, bitmaps ........ line 171
//   Device contexts: making, selecting, surfaces .......... line 288
//   Drawing: lines, boxes, ellipses, text, fills, copies .. line 373

#include "platform/Gdi.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/Assert.h"
#include "platform/BoundedCache.h"
#include "platform/CacheLimits.h"
#include "platform/QtCompat.h"

// [SECTION] Live counts, stock objects, cached text cells

namespace {

gdi::LiveCounts g_live;
gdi::LiveCounts g_created;
// Negative means no limit; otherwise the number of creations that still succeed. It stops at 0,
// where creation keeps failing until FailCreationsAfter() sets it again.
int g_failCountdown = -1;

std::int64_t& CounterFor(GdiKind kind, gdi::LiveCounts& counts = g_live) {
  switch (kind) {
    case GdiKind::Pen: return counts.pens;
    case GdiKind::Brush: return counts.brushes;
    case GdiKind::Font: return counts.fonts;
    case GdiKind::Bitmap: break;
  }
  return counts.bitmaps;
}

// Uses up one permitted creation with each success under a limit: after FailCreationsAfter(2) two
// calls return true and the next returns false. Call it once per object, and use CanCreate()
// merely to ask.
bool CreationAllowed() {
  if (g_failCountdown < 0) return true;
  if (g_failCountdown == 0) return false;
  --g_failCountdown;
  return true;
}

void FreeData(GdiObjectData* data) {
  // Counted down first, because the kind is read from the record.
  --CounterFor(data->kind);
  delete data;
}

// The objects a fresh context holds. They are never deleted.
struct StockObjects {
  // Declared before the wrappers, so the records are destroyed after them.
  GdiObjectData pen{GdiKind::Pen}, brush{GdiKind::Brush}, font{GdiKind::Font}, bitmap{GdiKind::Bitmap};
  CPen penWrapper;
  CBrush brushWrapper;
  CFont fontWrapper;
  CBitmap bitmapWrapper;
  StockObjects() {
    // The stock mark keeps these records, which are members and not heap blocks, away from
    // FreeData(). They bypass Attach(), so they are not in the live counts either.
    for (GdiObjectData* d : {&pen, &brush, &font, &bitmap}) d->stock = true;
    pen.color = RGB(0, 0, 0);
    brush.color = RGB(255, 255, 255);
    font.font = std::make_shared<const GdiObjectData::Font>(gdi::DefaultFont());
    bitmap.image = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
    bitmap.image->fill(Qt::black);
    penWrapper.m_hObject = &pen;
    brushWrapper.m_hObject = &brush;
    fontWrapper.m_hObject = &font;
    bitmapWrapper.m_hObject = &bitmap;
    // The link back lets SelectObject() return a usable wrapper when a stock object is replaced.
    pen.wrapper = &penWrapper;
    brush.wrapper = &brushWrapper;
    font.wrapper = &fontWrapper;
    bitmap.wrapper = &bitmapWrapper;
  }
  ~StockObjects() {
    for (CGdiObject* w : std::initializer_list<CGdiObject*>{&penWrapper, &brushWrapper, &fontWrapper, &bitmapWrapper})
      w->m_hObject = nullptr;
  }
};

// Built on first use, so that no font is made during static initialisation.
StockObjects& Stock() {
  static StockObjects stock;
  return stock;
}

// A text as the caches know it: the font's id and the UTF-8 bytes, with the
// colours where it is drawn rather than measured. A lookup wraps the caller's
// bytes without copying them; a stored key owns its bytes.
struct TextKey {
  std::uint64_t font;
  QByteArray text;
  COLORREF textColor = 0;
  COLORREF bkColor = 0;
  bool opaque = false;
  bool operator==(const TextKey&) const = default;
  // Copying the key alone would still point at the caller's bytes, which may be gone by the next
  // lookup; the constructor with a length copies them.
  TextKey Owned() const {
    TextKey k = *this;
    k.text = QByteArray(text.constData(), text.size());
    return k;
  }
};
compat::HashValue qHash(const TextKey& k, compat::HashValue seed = 0) {
  return compat::HashCombine(seed, k.font, k.text, k.textColor, k.bkColor, k.opaque);
}

struct TextCell {
  QImage image;
  bool opaque;  // every pixel covered: it can be copied rather than blended
};

// Text is drawn on one scratch image, which keeps the painter's engine; a cell
// keeps only its pixels.
QImage& ScratchAtLeast(int width, int height) {
  static QImage scratch;
  // Each side only grows: 100 by 20 followed by a request for 50 by 40 gives 100 by 40. Old pixels
  // may remain, so the caller clears the part it uses.
  if (scratch.width() < width || scratch.height() < height)
    scratch = QImage(std::max(width, scratch.width()), std::max(height, scratch.height()),
                     QImage::Format_ARGB32_Premultiplied);
  return scratch;
}

// Rendered text cells, reused while the same text is drawn in the same font and
// colours (platform/CacheLimits.h says how many).

const TextCell& RenderText(const GdiObjectData& font, const char* text, int length, COLORREF textColor,
                           COLORREF bkColor, bool opaque) {
  static platform::BoundedCache<QHash<TextKey, TextCell>, platform::cache_limits::kTextCells> cache;
  const TextKey key{font.font->id, QByteArray::fromRawData(text, length), textColor, bkColor, opaque};
  if (const TextCell* cell = cache.Find(key)) return *cell;
  const QString s = QString::fromUtf8(text, length);
  const QFontMetrics& fm = font.font->metrics;
  const FaceMetrics& face = font.font->face;
  const int cx = std::max(fm.horizontalAdvance(s), 1), cy = std::max(face.Height(), 1);
  QImage& scratch = ScratchAtLeast(cx, cy);
  const QRgb ground = opaque ? raster::ToRgb(bkColor) : 0u;
  for (int y = 0; y < cy; ++y) std::fill_n(reinterpret_cast<QRgb*>(scratch.scanLine(y)), cx, ground);
  {
    // Ink beyond the cell lands on the scratch outside it and is not kept.
    QPainter p(&scratch);
    p.setFont(font.font->font);
    p.setPen(QColor(raster::ToRgb(textColor)));
    p.drawText(0, face.Ascent(), s);
  }
  QImage cell = scratch.copy(0, 0, cx, cy);
  if (font.escapement == 900) cell = cell.transformed(QTransform().rotate(-90));
  return cache.Insert(key.Owned(), TextCell{cell, opaque});
}

// Puts a rendered cell at (x, y): copied when it is opaque, else blended
// where its pixels are not.
void PutCell(QImage& dst, const TextCell& cell, int x, int y) {
  if (cell.opaque)
    raster::Copy(dst, x, y, cell.image.width(), cell.image.height(), cell.image, 0, 0);
  else
    raster::Blend(dst, x, y, cell.image);
}

}  // namespace

namespace gdi {

LiveCounts Live() { return g_live; }
LiveCounts Created() { return g_created; }

void FailCreationsAfter(int successes) { g_failCountdown = successes; }
// Asks without using anything up: with 3 creations left, a count of 3 is possible and 4 is not.
bool CanCreate(std::int64_t count) { return g_failCountdown < 0 || g_failCountdown >= count; }

}  // namespace gdi

// [SECTION] Drawing objects: pens, brushes, fonts, bitmaps

namespace {
// Storage of deleted objects kept for reuse. Plain static data: it needs no
// construction, is never destroyed (objects may still be deleted while the
// process exits), and the kept blocks stay reachable for the leak checker.
constexpr size_t kKeptBlocks = 2048;
void* g_keptBlocks[kKeptBlocks];
size_t g_keptCount = 0;
}  // namespace

// Takes the block kept last. Only requests of exactly this size are served from the store, because
// the kept blocks are no larger.
void* GdiObjectData::operator new(std::size_t size) {
  if (size != sizeof(GdiObjectData) || g_keptCount == 0) return ::operator new(size);
  return g_keptBlocks[--g_keptCount];
}

// Kept blocks came from the global operator new, so a block may go either to the store or back to
// the heap; it goes back once 2048 are kept.
void GdiObjectData::operator delete(void* p, std::size_t size) {
  if (size != sizeof(GdiObjectData) || g_keptCount == kKeptBlocks) {
    ::operator delete(p);
    return;
  }
  g_keptBlocks[g_keptCount++] = p;
}

CGdiObject::~CGdiObject() {
  if (!m_hObject || m_hObject->stock) return;
  if (m_hObject->selections > 0) {
    // Still held by a context: it goes when the context lets it go.
    m_hObject->wrapper = nullptr;
    return;
  }
  FreeData(m_hObject);
}

// Unlike the destructor, this refuses an object that is still selected: it returns FALSE and the
// wrapper keeps it.
BOOL CGdiObject::DeleteObject() {
  if (!m_hObject || m_hObject->stock || m_hObject->selections > 0) return FALSE;
  FreeData(m_hObject);
  m_hObject = nullptr;
  return TRUE;
}

// Takes the record over on success; on failure the unique_ptr deletes it, uncounted. A wrapper
// already in use is tested first, so that it does not use up a permitted creation.
BOOL CGdiObject::Attach(std::unique_ptr<GdiObjectData> data) {
  if (m_hObject || !CreationAllowed()) return FALSE;
  data->wrapper = this;
  ++CounterFor(data->kind);
  ++CounterFor(data->kind, g_created);
  m_hObject = data.release();
  return TRUE;
}

// A constructor cannot return FALSE, so failure is thrown here; CreatePen() on an empty wrapper
// reports it instead.
CPen::CPen(int style, int width, COLORREF color) {
  if (!CreatePen(style, width, color)) throw CResourceException();
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  auto d = std::make_unique<GdiObjectData>(GdiKind::Pen);
  d->penStyle = style;
  d->penWidth = std::max(1, width);
  // Only the three colour bytes are kept.
  d->color = color & 0xFFFFFF;
  return Attach(std::move(d));
}

CBrush::CBrush(COLORREF color) {
  if (!CreateSolidBrush(color)) throw CResourceException();
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  auto d = std::make_unique<GdiObjectData>(GdiKind::Brush);
  d->color = color & 0xFFFFFF;
  return Attach(std::move(d));
}

BOOL CFont::CreateFont(int height, int /*width*/, int escapement, int /*orientation*/, int weight, BYTE /*italic*/,
                       BYTE /*underline*/, BYTE /*strikeOut*/, BYTE charSet, BYTE /*outPrecision*/,
                       BYTE /*clipPrecision*/, BYTE /*quality*/, BYTE /*pitchAndFamily*/, const char* faceName) {
  auto d = std::make_unique<GdiObjectData>(GdiKind::Font);
  d->escapement = escapement == 900 ? 900 : 0;
  // Keyed by what shapes the face; the name is wrapped, not copied, to look up.
  struct FontKey {
    QByteArray face;
    int height, weight, charSet, escapement;
    bool operator==(const FontKey&) const = default;
  };
  struct FontKeyHash {
    size_t operator()(const FontKey& k) const {
      return compat::HashCombine(0, k.face, k.height, k.weight, k.charSet, k.escapement);
    }
  };
  static platform::BoundedCache<std::unordered_map<FontKey, std::shared_ptr<const GdiObjectData::Font>, FontKeyHash>,
                                 platform::cache_limits::kMappedFonts>
      made;
  FontKey key{QByteArray::fromRawData(faceName ? faceName : "", faceName ? qstrlen(faceName) : 0), height, weight,
              charSet, d->escapement};
  if (const auto* font = made.Find(key)) {
    d->font = *font;
  } else {
    key.face = QByteArray(key.face.constData(), key.face.size());
    d->font = made.Insert(std::move(key),
                          std::make_shared<const GdiObjectData::Font>(gdi::MapFont(faceName, height, weight, charSet)));
  }
  return Attach(std::move(d));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int width, int height) {
  if (width <= 0 || height <= 0) return FALSE;
  auto d = std::make_unique<GdiObjectData>(GdiKind::Bitmap);
  // A bitmap of the window's own size and format borrows the window's image instead of allocating
  // one. Its pixels are then not cleared to black, as those of a new bitmap are.
  if (pDC && pDC->IsValid() && pDC->Window().owner && pDC->Window().image->size() == QSize(width, height) &&
      pDC->Window().image->format() == QImage::Format_RGB32) {
    d->lent = pDC->Window().image;
    d->lender = pDC->Window().owner;
    return Attach(std::move(d));
  }
  d->image = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
  if (d->image->isNull()) return FALSE;
  d->image->fill(Qt::black);
  return Attach(std::move(d));
}

// [SECTION] Device contexts: making, selecting, surfaces

CDC::CDC() = default;

// A window context also has to lower its live count and call onRelease, which DeleteDC() alone
// does not do.
CDC::~CDC() {
  if (IsWindowDC())
    ReleaseWindowSurface();
  else
    DeleteDC();
}

// Fills the slots without releasing what they held, so it may run only on a context that holds
// nothing. The bitmap slot is left to the caller, as a window context has none.
void CDC::ResetState() {
  StockObjects& s = Stock();
  m_pen = &s.pen;
  m_brush = &s.brush;
  m_font = &s.font;
  for (GdiObjectData* d : {m_pen, m_brush, m_font}) ++d->selections;
  m_textColor = RGB(0, 0, 0);
  m_bkColor = RGB(255, 255, 255);
  m_bkMode = OPAQUE;
  m_pos = {};
  m_dash = {};
}

BOOL CDC::CreateCompatibleDC(CDC* /*pDC*/) {
  // Starting again on a valid context would lose the selections it has counted.
  if (m_valid) return FALSE;
  ResetState();
  // Until a bitmap is selected, the context draws on the stock bitmap of one pixel.
  m_bitmap = &Stock().bitmap;
  ++m_bitmap->selections;
  m_valid = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_valid) return FALSE;
  for (HGDIOBJ* slot : {&m_pen, &m_brush, &m_font, &m_bitmap}) {
    GdiObjectData* d = *slot;
    *slot = nullptr;
    if (!d) continue;
    // Frees the record only if this was the last selection and its wrapper is already gone;
    // otherwise the wrapper still owns it.
    if (--d->selections == 0 && !d->wrapper && !d->stock) FreeData(d);
  }
  m_valid = false;
  return TRUE;
}

// The caller owns the returned context.
CDC* CDC::FromWindowSurface(WindowSurface surface) {
  auto* dc = new CDC;
  dc->m_window = std::move(surface);
  dc->ResetState();
  dc->m_valid = true;
  ++g_live.windowDCs;
  return dc;
}

void CDC::ReleaseWindowSurface() {
  // A second release does nothing, so destroying a context after an explicit release neither
  // lowers the count twice nor calls onRelease again.
  if (!m_valid) return;
  DeleteDC();
  --g_live.windowDCs;
  if (m_window.onRelease) m_window.onRelease();
}

template <typename T>
T* CDC::Select(T* object, HGDIOBJ& slot, GdiKind kind) {
  if (!m_valid || !object || !object->m_hObject) return nullptr;
  HEVIK_ASSERT(object->m_hObject->kind == kind && "a drawing object is selected only as its own kind");
  // A window context draws on its surface and has no old bitmap to give back.
  if (kind == GdiKind::Bitmap && IsWindowDC()) return nullptr;
  GdiObjectData* old = slot;
  slot = object->m_hObject;
  // The new object is counted before the old one is released, so selecting the same object again
  // goes from 1 to 2 and back and never reaches 0.
  ++slot->selections;
  // Read before the old record may be freed; null when its wrapper no longer exists.
  T* previous = static_cast<T*>(old->wrapper);
  if (--old->selections == 0 && !old->wrapper && !old->stock) FreeData(old);
  return previous;
}

CPen* CDC::SelectObject(CPen* p) { return Select(p, m_pen, GdiKind::Pen); }
CBrush* CDC::SelectObject(CBrush* p) { return Select(p, m_brush, GdiKind::Brush); }
CFont* CDC::SelectObject(CFont* p) { return Select(p, m_font, GdiKind::Font); }
CBitmap* CDC::SelectObject(CBitmap* p) { return Select(p, m_bitmap, GdiKind::Bitmap); }

QImage* CDC::Surface() const {
  if (!m_valid) return nullptr;
  if (IsWindowDC()) return m_window.image;
  return m_bitmap ? m_bitmap->Pixels() : nullptr;
}

// [SECTION] Drawing: lines, boxes, ellipses, text, fills, copies

CPoint CDC::MoveTo(int x, int y) {
  const CPoint old = m_pos;
  m_pos = {x, y};
  // A new starting point restarts the dash pattern. LineTo() does not reset it, so the state is
  // handed on from one joined segment to the next.
  m_dash = {};
  return old;
}

raster::LinePen CDC::CurrentLinePen() const {
  raster::LinePen pen;
  pen.color = m_pen->color;
  pen.width = m_pen->penWidth;
  // Pen styles other than PS_DOT are drawn solid. In OPAQUE mode the gaps between dots are filled
  // with the background colour.
  pen.dotted = m_pen->penStyle == PS_DOT;
  pen.opaqueGaps = m_bkMode == OPAQUE;
  pen.gapColor = m_bkColor;
  return pen;
}

raster::Shape CDC::CurrentShape() const {
  raster::Shape shape;
  shape.outline = m_pen->color;
  shape.outlineWidth = m_pen->penWidth;
  shape.fill = m_brush->color;
  return shape;
}

BOOL CDC::LineTo(int x, int y) {
  QImage* img = Surface();
  if (!img) return FALSE;
  raster::Line(*img, m_pos.x, m_pos.y, x, y, CurrentLinePen(), m_dash);
  m_pos = {x, y};
  return TRUE;
}

BOOL CDC::Rectangle(int l, int t, int r, int b) {
  QImage* img = Surface();
  if (!img) return FALSE;
  raster::Rectangle(*img, l, t, r, b, CurrentShape());
  return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b) {
  QImage* img = Surface();
  if (!img) return FALSE;
  raster::Ellipse(*img, l, t, r, b, CurrentShape());
  return TRUE;
}

CSize CDC::GetTextExtent(const char* text, int length) {
  if (!m_valid || !text || length < 0) return {};
  // Measuring shapes the text, which costs more than drawing a cached cell:
  // widths are kept per font and text.
  static platform::BoundedCache<QHash<TextKey, int>, platform::cache_limits::kTextWidths> widths;
  const GdiObjectData::Font& font = *m_font->font;
  const TextKey key{font.id, QByteArray::fromRawData(text, length)};
  const int* width = widths.Find(key);
  if (!width) width = &widths.Insert(key.Owned(), font.metrics.horizontalAdvance(QString::fromUtf8(text, length)));
  return {*width, font.face.Height()};
}

BOOL GetTextExtentPoint(CDC* pDC, const char* text, int length, CSize* size) {
  if (!pDC || !size || !pDC->IsValid()) return FALSE;
  *size = pDC->GetTextExtent(text, length);
  return TRUE;
}

BOOL CDC::TextOut(int x, int y, const char* text, int length) {
  QImage* img = Surface();
  if (!img || !text || length < 0) return FALSE;
  const bool opaque = m_bkMode == OPAQUE;
  const TextCell& cell = RenderText(*m_font, text, length, m_textColor, m_bkColor, opaque);
  // A turned cell of 14 by 40 drawn at (100, 200) has its top left corner at (100, 160).
  if (m_font->escapement == 900) {
    // The text runs upward from (x, y); its cell lies to the right of the point.
    PutCell(*img, cell, x, y - cell.image.height());
  } else {
    PutCell(*img, cell, x, y);
  }
  return TRUE;
}

COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_textColor, color & 0xFFFFFF); }
int CDC::SetBkMode(int mode) {
  // An unknown mode changes nothing and returns 0; otherwise the previous mode is returned.
  if (mode != OPAQUE && mode != TRANSPARENT) return 0;
  return std::exchange(m_bkMode, mode);
}

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) {
  QImage* img = Surface();
  if (!img || rop != WHITENESS) return FALSE;
  // FillRect takes edges, not a size, hence x + w and y + h.
  raster::FillRect(*img, x, y, x + w, y + h, RGB(255, 255, 255));
  return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* pSrc, int sx, int sy, DWORD rop) {
  QImage* dst = Surface();
  QImage* src = pSrc ? pSrc->Surface() : nullptr;
  // Only a plain copy is supported; another raster operation returns FALSE and draws nothing.
  if (!dst || !src || rop != SRCCOPY) return FALSE;
  raster::Copy(*dst, x, y, w, h, *src, sx, sy);
  return TRUE;
}
