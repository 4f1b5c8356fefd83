#include "platform/Present.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include "platform/QtCompat.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

namespace present {
namespace {

// The X server as Qt reaches it: both of its connections (Xlib buffers some
// of Qt's requests apart from xcb), our graphics context and the longest
// request it takes.
struct Server {
  ::Display* xlib = nullptr;
  xcb_connection_t* connection = nullptr;
  xcb_gcontext_t gc = 0;
  std::uint32_t maxRequestBytes = 0;
};

xcb_screen_t* XcbScreen(xcb_connection_t* c, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem; xcb_screen_next(&it), ++i)
    if (i == number) return it.data;
  return nullptr;
}

const xcb_visualtype_t* VisualOf(const xcb_screen_t* screen, xcb_visualid_t id) {
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == id) return v.data;
  return nullptr;
}

int BitsPerPixelAtDepth(const xcb_setup_t* setup, int depth) {
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == depth) return f.data->bits_per_pixel;
  return 0;
}

// A Format_RGB32 row is the server's own row when the screen is 24 bits deep,
// stores pixels in 32-bit little-endian units and masks red, green and blue
// as 0xFF0000, 0xFF00 and 0xFF.
bool SameLayout(xcb_connection_t* c, const xcb_screen_t* screen) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_visualtype_t* v = VisualOf(screen, screen->root_visual);
  return screen->root_depth == 24 && BitsPerPixelAtDepth(setup, 24) == 32 &&
         setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST && v && v->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
         v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
}

Server Open() {
  Server d;
  ::Display* display = compat::X11Display();
  xcb_connection_t* c = compat::X11Connection();
  if (!display || !c) return d;
  const xcb_screen_t* screen = XcbScreen(c, XDefaultScreen(display));
  if (!screen || !SameLayout(c, screen)) return d;
  d.xlib = display;
  d.connection = c;
  d.gc = xcb_generate_id(c);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(c, d.gc, screen->root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  d.maxRequestBytes = xcb_get_maximum_request_length(c) * 4;
  return d;
}

const Server& TheServer() {
  static const Server server = Open();
  return server;
}

// The areas by their X window, for the exposures that the server sends them.
std::unordered_map<std::uint32_t, ScreenArea*>& Exposable() {
  static std::unordered_map<std::uint32_t, ScreenArea*> areas;
  return areas;
}

class ExposeFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, compat::NativeEventResult*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_EXPOSE) return false;
    const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
    const auto it = Exposable().find(expose->window);
    if (it == Exposable().end()) return false;
    it->second->Forget();  // what the server shows there is lost
    if (expose->count == 0) it->second->Exposed();  // the last of a series: the whole area once
    return true;
  }
};

void WatchExposures() {
  static ExposeFilter filter;
  static bool installed = false;
  if (installed || !qGuiApp) return;
  qGuiApp->installNativeEventFilter(&filter);
  installed = true;
}

}  // namespace

bool Supported() { return TheServer().connection != nullptr; }

// Work that waits until the event loop has done what it is doing: the areas
// whose pictures are to be put, then one flush of the buffered requests. It
// runs when the loop is about to wait, or when it starts a pass again (a
// caller's processEvents that never waits), whichever comes first. Nothing
// is posted for it, so the loop is never woken just to run it.
struct LoopEnd {
  static LoopEnd& Instance() {
    static LoopEnd waiting;
    return waiting;
  }

  // An area waits here at most once: it asks only while nothing of its own is pending.
  void Put(PacedArea* area) {
    areas.push_back(area);
    if (!Hooked()) Run();
  }
  void Flush() {
    flush = true;
    if (!Hooked()) Run();
  }
  void Drop(PacedArea* area) { std::erase(areas, area); }

 private:
  // Whether the work waits for the loop; without a loop to wait for, it is
  // done at once.
  bool Hooked() {
    if (hooked) return true;
    QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(qGuiApp ? qGuiApp->thread() : nullptr);
    if (!loop) return false;
    QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, qGuiApp, [this] { Run(); });
    QObject::connect(loop, &QAbstractEventDispatcher::awake, qGuiApp, [this] { Run(); });
    hooked = true;
    return true;
  }

  void Run() {
    if (areas.empty() && !flush) return;
    // A put can ask for another (a repaint through Qt): that one waits for
    // the next pass.
    std::vector<PacedArea*> now;
    now.swap(areas);
    for (PacedArea* area : now) area->PutPending();
    if (!flush) return;
    flush = false;
    XFlush(TheServer().xlib);
    xcb_flush(TheServer().connection);
  }

  std::vector<PacedArea*> areas;
  bool flush = false;
  bool hooked = false;
};

void FlushSoon() {
  if (Supported()) LoopEnd::Instance().Flush();
}

ScreenArea::ScreenArea(std::function<void()> onExposed) : m_onExposed(std::move(onExposed)) {}

ScreenArea::~ScreenArea() {
  if (!m_window) return;
  Exposable().erase(m_window);
  // A window whose parent is gone went with it.
  if (m_top && m_top->handle() && m_top->winId() == m_parent) {
    xcb_destroy_window(TheServer().connection, m_window);
    xcb_flush(TheServer().connection);
  }
}

bool ScreenArea::Put(QWidget* widget, QPoint area, const QImage& image) {
  const Server& d = TheServer();
  if (!d.connection || !widget || image.format() != QImage::Format_RGB32 || image.isNull()) return false;
  QWidget* top = widget->window();
  QWindow* topWindow = top->windowHandle();
  // Only a created window without an alpha channel has the screen's visual.
  if (!topWindow || !topWindow->handle() || topWindow->format().alphaBufferSize() > 0) return false;
  // The X window lies in device pixels; on a scaled screen the picture is
  // scaled to the ones its area covers.
  const qreal ratio = topWindow->devicePixelRatio();
  QRect place(widget->mapTo(top, area), image.size());
  if (ratio != 1) place = DeviceRect(place, ratio);
  if (place.isEmpty()) return false;  // shrunk to nothing: an X window cannot be
  const QImage& shown = ratio == 1 ? image : m_scaler.Scaled(image, place.size(), ratio);
  const auto rowBytes = static_cast<std::uint32_t>(shown.bytesPerLine());
  const std::uint32_t header = sizeof(xcb_put_image_request_t);
  if (header + rowBytes > d.maxRequestBytes) return false;  // the server would drop the connection

  const auto parent = static_cast<std::uint32_t>(topWindow->winId());
  if (m_window && parent != m_parent) {  // the top-level was made again: the old window went with the old one
    Exposable().erase(m_window);
    m_window = 0;
  }
  if (!m_window) {
    m_window = xcb_generate_id(d.connection);
    m_parent = parent;
    m_top = topWindow;
    // No background: the server leaves the pixels alone until they are put.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(d.connection, XCB_COPY_FROM_PARENT, m_window, parent, static_cast<std::int16_t>(place.x()),
                      static_cast<std::int16_t>(place.y()), static_cast<std::uint16_t>(place.width()),
                      static_cast<std::uint16_t>(place.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    m_place = place;
    m_mapped = false;
    WatchExposures();
    Exposable()[m_window] = this;
  } else if (place != m_place) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(place.x()), static_cast<std::uint32_t>(place.y()),
                                    static_cast<std::uint32_t>(place.width()),
                                    static_cast<std::uint32_t>(place.height())};
    xcb_configure_window(d.connection, m_window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    m_place = place;
    Forget();
  }
  if (!m_mapped) {
    xcb_map_window(d.connection, m_window);
    m_mapped = true;
    Forget();
  }

  const int rowsPerRequest = static_cast<int>((d.maxRequestBytes - header) / rowBytes);
  for (const RowBand& band : ChangedRows(m_shown, shown)) {
    for (int row = band.first; row < band.end; row += rowsPerRequest) {
      const int rows = std::min(rowsPerRequest, band.end - row);
      xcb_put_image(d.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, d.gc,
                    static_cast<std::uint16_t>(shown.width()), static_cast<std::uint16_t>(rows), 0,
                    static_cast<std::int16_t>(row), 0, 24, rowBytes * static_cast<std::uint32_t>(rows),
                    shown.constScanLine(row));
    }
  }
  FlushSoon();
  return true;
}

void ScreenArea::Exposed() { m_onExposed(); }

PacedArea::PacedArea(QWidget* widget, std::function<Picture()> picture, std::function<void()> orElse)
    : m_widget(widget),
      m_picture(std::move(picture)),
      m_orElse(std::move(orElse)),
      m_area([this] {
        if (m_widget->isVisible()) PutNow();
      }) {
  m_frameEnd.setSingleShot(true);
  m_frameEnd.setTimerType(Qt::PreciseTimer);
  connect(&m_frameEnd, &QTimer::timeout, this, [this] { PutPending(); });
}

PacedArea::~PacedArea() { LoopEnd::Instance().Drop(this); }

void PacedArea::Request() {
  if (m_pending) return;
  m_pending = true;
  const pace::Micros wait = m_frames.Wait();
  if (wait <= pace::Micros{0})
    LoopEnd::Instance().Put(this);
  else
    m_frameEnd.start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

bool PacedArea::PutNow() {
  const Picture p = m_picture();
  return p.image && m_area.Put(m_widget, p.at, *p.image);
}

void PacedArea::PutPending() {
  m_pending = false;
  if (!m_widget->isVisible()) return;
  m_frames.Ran();
  if (!PutNow()) m_orElse();
}

void ScreenArea::Hide() {
  if (!m_window || !m_mapped) return;
  xcb_unmap_window(TheServer().connection, m_window);
  xcb_flush(TheServer().connection);
  m_mapped = false;
  Forget();
}

namespace {

// A row's digest: four lanes of multiply-xor, each taking every fourth pair
// of pixels as one 64-bit word. Each step is a bijection of its lane's state,
// so rows that differ in one pixel differ in one lane and always get
// different digests (the lanes are folded in pairs by bijections and xor);
// rows differing more are taken as equal only by a chance near 2^-128. The
// four lanes are independent, so their multiplies overlap.
ShownRows::Digest DigestOf(const std::uint32_t* row, int pixels) {
  constexpr std::uint64_t kOdd[4] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                                     0xD6E8FEB86659FD93u};
  std::uint64_t lane[4] = {0x243F6A8885A308D3u, 0x13198A2E03707344u, 0xA4093822299F31D0u, 0x082EFA98EC4E6C89u};
  auto word = [row](int x) {
    std::uint64_t w;
    std::memcpy(&w, row + x, sizeof w);
    return w;
  };
  int x = 0;
  for (; x + 8 <= pixels; x += 8)
    for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ word(x + 2 * k)) * kOdd[k];
  for (int k = 0; x + 2 <= pixels; x += 2, ++k) lane[k] = (lane[k] ^ word(x)) * kOdd[k];
  if (x < pixels) lane[3] = (lane[3] ^ (std::uint64_t{row[x]} << 32)) * kOdd[3];
  auto mix = [](std::uint64_t v, int shift) { return v ^ (v >> shift); };
  return {mix(lane[0], 29) ^ std::rotl(mix(lane[2], 31), 17), mix(lane[1], 31) ^ std::rotl(mix(lane[3], 29), 23)};
}

}  // namespace

std::vector<RowBand> ChangedRows(ShownRows& shown, const QImage& next) {
  const int height = next.height();
  const bool known = !shown.rows.empty() && shown.size == next.size() && shown.format == next.format() &&
                     static_cast<int>(shown.rows.size()) == height;
  if (!known) {
    shown.size = next.size();
    shown.format = next.format();
    shown.rows.assign(static_cast<std::size_t>(height), {});
  }
  // Runs of changed rows become one band, and bands apart by less than kJoin
  // unchanged rows are sent as one, since a request costs more than a few rows.
  constexpr int kJoin = 4;
  const int pixelsPerRow = static_cast<int>(next.bytesPerLine() / 4);
  std::vector<RowBand> bands;
  for (int row = 0; row < height; ++row) {
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(next.constScanLine(row));
    const ShownRows::Digest digest = DigestOf(pixels, pixelsPerRow);
    ShownRows::Digest& was = shown.rows[static_cast<std::size_t>(row)];
    if (known && digest == was) continue;
    was = digest;
    if (!bands.empty() && row - bands.back().end < kJoin)
      bands.back().end = row + 1;
    else
      bands.push_back({row, row + 1});
  }
  return bands;
}

}  // namespace present
