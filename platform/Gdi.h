// Device contexts and drawing objects over the raster engine. The pixels
// themselves are the raster engine's (Raster.h); this file holds the objects
// and the contexts' state only.
//
// Provides:
// [X] CPen (PS_SOLID and PS_DOT), CBrush (solid only), CFont (CreateFont),
//     CBitmap (CreateCompatibleBitmap) with the framework's creation calls; the
//     pen and brush constructors throw CResourceException when creation fails
// [X] CDC with its state: selected pen, brush, font and bitmap (SelectObject
//     returns the object it replaces), text and background colour, background
//     mode, current position; memory contexts compatible with a window's
// [X] MoveTo/LineTo, Rectangle, Ellipse, TextOut (escapement 0 and 900 only),
//     GetTextExtent
// [X] PatBlt (WHITENESS only), BitBlt (SRCCOPY only)
// [X] a bitmap made compatible with a control's context at the control's
//     client size holds no pixels of its own: it is the client's surface,
//     so a picture composed on it is the one shown, and the block transfer
//     back to the control copies nothing. What is drawn on it is shown at the
//     next release of a context of the control (or an exposure), never
//     before; its pixels go with the control
// [X] a live count of drawing objects and of window contexts not given back,
//     and a count of those created (never overflowing)
// [ ] other raster operations, hatched or pattern brushes, text alignment,
//     clipping regions, mapping modes: the program uses none
//
// Fonts are mapped as FontMap.h says. Text cells and extents take their
// heights from the face's own metrics (FaceMetrics.h), so that Qt 5 and Qt 6
// draw the same pixels.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/FaceMetrics.h"
#include "platform/FontMap.h"
#include "platform/Raster.h"
#include "platform/WinTypes.h"

class CDC;
class CGdiObject;

class CResourceException {
 public:
  const char* what() const { return "a drawing object could not be created"; }
};

enum class GdiKind { Pen, Brush, Font, Bitmap };

struct GdiObjectData {
  explicit GdiObjectData(GdiKind k) : kind(k) {}
  // Objects are made and deleted by the thousand per redraw (a pen and a
  // brush per dot): their storage is kept for reuse.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);
  GdiKind kind;
  bool stock = false;
  int selections = 0;          // contexts that hold it now
  CGdiObject* wrapper = nullptr;  // what SelectObject hands back for it
  // Pen and brush.
  int penStyle = PS_SOLID;
  int penWidth = 1;
  COLORREF color = 0;
  // Font.
  struct Font {
    QFont font;
    QFontMetrics metrics;  // widths
    FaceMetrics face;      // heights: the same in Qt 5 and Qt 6
    std::uint64_t id;      // names the font in the text caches; never reused
    explicit Font(const QFont& f) : font(f), metrics(f), face(MetricsOf(f)), id(++s_lastId) {}
    static inline std::uint64_t s_lastId = 0;
  };
  // Fonts only, so that pens and brushes stay light. Shared between font
  // objects made with the same arguments (the chart makes its two per redraw).
  std::shared_ptr<const Font> font;
  int escapement = 0;
  // Bitmap (bitmaps only, like fonts): its own pixels, or a control's
  // surface that it draws on while the control lives.
  std::unique_ptr<QImage> image;
  QImage* lent = nullptr;
  QPointer<QObject> lender;
  QImage* Pixels() const { return lent ? (lender ? lent : nullptr) : image.get(); }
};

namespace gdi {

struct LiveCounts {
  // Wide enough never to overflow: a long run at a short interval creates
  // billions of objects.
  std::int64_t pens = 0, brushes = 0, fonts = 0, bitmaps = 0, windowDCs = 0;
  std::int64_t Total() const { return pens + brushes + fonts + bitmaps + windowDCs; }
  bool operator==(const LiveCounts&) const = default;
};
LiveCounts Live();
// Objects created since the process started, by kind (for tests and benchmarks).
LiveCounts Created();

// Test seam: after `successes` more creations, every further creation of a pen,
// brush, font or bitmap fails until the countdown is cleared with -1.
void FailCreationsAfter(int successes);
// Whether `count` more pens, brushes, fonts or bitmaps can be made now: a
// drawing that must not stop half-way asks before its first pixel.
bool CanCreate(std::int64_t count);


}  // namespace gdi

class CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  virtual ~CGdiObject();
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT

  HGDIOBJ m_hObject = nullptr;

 protected:
  BOOL Attach(std::unique_ptr<GdiObjectData> data);
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color);  // throws CResourceException
  BOOL CreatePen(int style, int width, COLORREF color);
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color);  // throws CResourceException
  BOOL CreateSolidBrush(COLORREF color);
  COLORREF Color() const { return m_hObject ? m_hObject->color : 0; }
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, const char* faceName);
};

class CBitmap : public CGdiObject {
 public:
  BOOL CreateCompatibleBitmap(CDC* pDC, int width, int height);
  const QImage* Image() const { return m_hObject ? m_hObject->Pixels() : nullptr; }
};

// A surface that a window context draws on: the control's client pixels, and
// what to do when the context is given back. owner, when set, holds the
// pixels and may lend them to a compatible bitmap.
struct WindowSurface {
  QImage* image = nullptr;
  std::function<void()> onRelease;
  QObject* owner = nullptr;
};

class CDC {
 public:
  CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC();

  BOOL CreateCompatibleDC(CDC* pDC);
  BOOL DeleteDC();
  bool IsValid() const { return m_valid; }
  bool IsWindowDC() const { return m_window.image != nullptr; }
  const WindowSurface& Window() const { return m_window; }

  CPen* SelectObject(CPen* pPen);
  CBrush* SelectObject(CBrush* pBrush);
  CFont* SelectObject(CFont* pFont);
  CBitmap* SelectObject(CBitmap* pBitmap);
  HPEN CurrentPen() const { return m_pen; }
  HBRUSH CurrentBrush() const { return m_brush; }
  HFONT CurrentFont() const { return m_font; }

  CPoint MoveTo(int x, int y);
  BOOL LineTo(int x, int y);
  CPoint GetCurrentPosition() const { return m_pos; }
  BOOL Rectangle(int l, int t, int r, int b);
  BOOL Ellipse(int l, int t, int r, int b);
  BOOL TextOut(int x, int y, const char* text, int length);
  CSize GetTextExtent(const char* text, int length);
  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF GetBkColor() const { return m_bkColor; }
  int SetBkMode(int mode);
  int GetBkMode() const { return m_bkMode; }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop);
  BOOL BitBlt(int x, int y, int w, int h, CDC* pSrc, int sx, int sy, DWORD rop);

  // The pixels this context draws on (the selected bitmap, or the window's).
  QImage* Surface() const;

  // Window contexts, made by CWnd::GetDC and given back by CWnd::ReleaseDC.
  static CDC* FromWindowSurface(WindowSurface surface);
  void ReleaseWindowSurface();

 private:
  template <typename T>
  T* Select(T* object, HGDIOBJ& slot, GdiKind kind);
  void ResetState();
  raster::LinePen CurrentLinePen() const;
  raster::Shape CurrentShape() const;

  bool m_valid = false;
  WindowSurface m_window;
  HPEN m_pen = nullptr;
  HBRUSH m_brush = nullptr;
  HFONT m_font = nullptr;
  HBITMAP m_bitmap = nullptr;
  COLORREF m_textColor = 0;
  COLORREF m_bkColor = 0xFFFFFF;
  int m_bkMode = OPAQUE;
  CPoint m_pos;
  raster::DashPhase m_dash;
};

BOOL GetTextExtentPoint(CDC* pDC, const char* text, int length, CSize* size);
