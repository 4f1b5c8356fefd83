// Puts pixels straight on the screen, past Qt's backing store: a plain X
// window over a part of a widget, whose pixels go to the server in PutImage
// requests, with no paint pass, no copy into the dialog's backing store and
// no round trip. The controls that redraw at every sample use it where the
// screen allows.
//
// Provides:
// [X] Supported: the xcb platform on a 24-bit true-colour screen whose pixels
//     are laid out as QImage::Format_RGB32 (little-endian 0x00RRGGBB)
// [X] ScreenArea: an X child window of the widget's top-level window over an
//     area of the widget, made on the first Put, moved with the area, hidden
//     with the widget; it takes no input (the top-level gets it, as before)
//     and carries no window-manager properties, so tools that look for the
//     program's windows still find the dialog alone
// [X] Put: a Format_RGB32 image, split to fit the server's largest request;
//     only the rows that differ from what the area shows are sent (told by
//     a digest of each shown row, so no copy of the pixels is kept and the
//     caller may draw its next picture over the one put), and exposures
//     call back to be put again in full
// [X] scaled screens: the area and its picture in device pixels, the
//     window's device pixel ratio applied (DevicePixels.h; the scaled
//     picture is kept between puts, at a ratio of 1 nothing is copied)
// [X] FlushSoon: the requests of one pass of the event loop, ours and those
//     Qt left buffered in Xlib, sent in one write at its end (Put uses it)
// [X] PacedArea: a widget's picture on a ScreenArea, put once the event loop
//     has done what it is doing and at most once a display frame
//     (FramePace.h), again on exposure, and through Qt where it cannot be put
// [X] neither posts an event: both run when the loop is about to wait (or
//     starts its next pass), so putting a sample's pictures wakes the
//     program no further
// [ ] MIT-SHM: measured side by side, a shared segment cost the program more
//     CPU than requests, and less steadily: the server's completion events
//     wake two of its threads
// [ ] other depths, visuals, byte orders and the Wayland platform: callers
//     paint through Qt there instead
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/DevicePixels.h"
#include "platform/FramePace.h"

class QWidget;

namespace present {

// Whether ScreenArea works on this display; decided once, after the
// application object exists.
bool Supported();

// Sends what is buffered for the server, ours and Qt's, once the event loop
// has done what it is doing. Qt's paint pass used to send along what it left
// buffered (a window's new title, say); what goes past that pass sends it here.
void FlushSoon();

// Rows [first, end) of an image.
struct RowBand {
  int first = 0;
  int end = 0;
  bool operator==(const RowBand&) const = default;
};

// What the server shows of an area, row by row: a 128-bit digest of each
// row's pixels and the layout they had. Empty while it is unknown.
struct ShownRows {
  struct Digest {
    std::uint64_t a = 0, b = 0;
    bool operator==(const Digest&) const = default;
  };
  QSize size;
  QImage::Format format = QImage::Format_Invalid;
  std::vector<Digest> rows;
  void Clear() { rows.clear(); }
};

// The rows of next that differ from what shown holds, in bands (every row
// when shown is empty or laid out otherwise); shown then holds next's rows.
std::vector<RowBand> ChangedRows(ShownRows& shown, const QImage& next);

class ScreenArea {
 public:
  // onExposed runs when the server has lost the area's pixels (the dialog was
  // covered, or mapped again): put them again.
  explicit ScreenArea(std::function<void()> onExposed);
  ~ScreenArea();
  ScreenArea(const ScreenArea&) = delete;
  ScreenArea& operator=(const ScreenArea&) = delete;

  // Puts image on the area of widget whose top left is at `area` (widget
  // coordinates, the size is the image's), scaled to the device pixels the
  // area covers. False when nothing could be put:
  // the display is not supported or the top-level window does not exist yet.
  bool Put(QWidget* widget, QPoint area, const QImage& image);
  void Hide();

  // The server lost the area's pixels: the next Put sends them all.
  void Forget() { m_shown.Clear(); }
  void Exposed();

 private:
  std::function<void()> m_onExposed;
  ShownRows m_shown;  // what the server shows, while it is known
  Scaler m_scaler;    // the picture in device pixels, on a scaled screen
  std::uint32_t m_window = 0;
  std::uint32_t m_parent = 0;
  QPointer<QWindow> m_top;  // the parent's QWindow: the X window dies with it
  QRect m_place;
  bool m_mapped = false;
};

// What a widget shows on its area: the picture, and where its top left lies
// in the widget.
struct Picture {
  QPoint at;
  const QImage* image = nullptr;
};

class PacedArea : public QObject {
 public:
  // picture gives the latest pixels when they are put; orElse repaints the
  // widget through Qt when they cannot be (no window yet, another visual).
  PacedArea(QWidget* widget, std::function<Picture()> picture, std::function<void()> orElse);
  ~PacedArea() override;

  // The picture changed: put it soon.
  void Request();
  // Puts it now, unpaced (the widget was shown). False when it could not.
  bool PutNow();
  void Hide() { m_area.Hide(); }

 private:
  friend struct LoopEnd;
  void PutPending();

  QWidget* m_widget;
  std::function<Picture()> m_picture;
  std::function<void()> m_orElse;
  ScreenArea m_area;
  pace::FrameClock m_frames;
  QTimer m_frameEnd;
  bool m_pending = false;
};

}  // namespace present
