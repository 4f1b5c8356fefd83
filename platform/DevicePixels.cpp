#include "platform/DevicePixels.h"

#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace present {
namespace {

int Scale(int v, qreal ratio) { return qRound(v * ratio); }

// Each pixel a k-by-k block: a row is widened once and copied k times.
void Blocks(const QImage& image, int k, QImage& out) {
  const int width = image.width();
  for (int y = 0; y < image.height(); ++y) {
    const auto* from = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    auto* first = reinterpret_cast<std::uint32_t*>(out.scanLine(y * k));
    for (int x = 0; x < width; ++x)
      for (int i = 0; i < k; ++i) first[x * k + i] = from[x];
    for (int i = 1; i < k; ++i) std::memcpy(out.scanLine(y * k + i), first, static_cast<std::size_t>(width) * k * 4);
  }
}

}  // namespace

QRect DeviceRect(const QRect& logical, qreal ratio) {
  const int left = Scale(logical.x(), ratio), top = Scale(logical.y(), ratio);
  return QRect(left, top, Scale(logical.x() + logical.width(), ratio) - left,
               Scale(logical.y() + logical.height(), ratio) - top);
}

bool WholeRatio(qreal ratio) { return ratio == std::floor(ratio); }

const QImage& Scaler::Scaled(const QImage& image, QSize device, qreal ratio) {
  if (WholeRatio(ratio) && device == image.size() * static_cast<int>(ratio)) {
    const int k = static_cast<int>(ratio);
    if (m_scaled.size() != device || m_scaled.format() != QImage::Format_RGB32)
      m_scaled = QImage(device, QImage::Format_RGB32);
    Blocks(image, k, m_scaled);
  } else {
    m_scaled = image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (m_scaled.format() != QImage::Format_RGB32) m_scaled = m_scaled.convertToFormat(QImage::Format_RGB32);
  }
  return m_scaled;
}

void DrawScaled(QPainter& p, const QWidget& widget, QPoint at, const QImage& image, Scaler& scaler) {
  const qreal ratio = widget.devicePixelRatioF();
  const QPoint offset = widget.mapTo(widget.window(), QPoint());
  const QRect device = DeviceRect(QRect(at + offset, image.size()), ratio);
  // The target, in the widget's coordinates, maps back to exactly those
  // device pixels, so the painter copies the scaled picture one to one.
  const QRectF target(QPointF(device.topLeft()) / ratio - QPointF(offset), QSizeF(device.size()) / ratio);
  p.drawImage(target, scaler.Scaled(image, device.size(), ratio));
}

}  // namespace present
