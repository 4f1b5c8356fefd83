/*
 * Encodes the picture in memory before the file is opened, so a window that cannot be pictured
 * leaves an existing file untouched.
 */
#include "app/Screenshot.h"

#include <QBuffer>
#include <QPixmap>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::string SaveScreenshot(QWidget* window, const std::string& path) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!window || !window->grab().save(&buffer, "PNG")) return "the window could not be pictured";

  // The name goes to the kernel as it came, byte for byte.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  const char* p = png.constData();
  size_t left = static_cast<size_t>(png.size());
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so EIO is reported for it. The code is kept before
      // close, which may overwrite errno.
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      return std::strerror(e);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) return std::strerror(errno);
  return {};
}
