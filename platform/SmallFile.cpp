#include "platform/SmallFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

OpenedFile OpenRegularFile(const std::string& path) {
  OpenedFile f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (f.fd < 0) {
    f.error = errno;
    return f;
  }
  struct stat st {};
  f.regular = ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!f.regular) {
    ::close(f.fd);
    f.fd = -1;
  }
  return f;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
  const OpenedFile f = OpenRegularFile(path);
  if (f.fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  bool failed = false;
  while (text.size() < limit) {
    const ssize_t n = ::read(f.fd, buf, std::min(sizeof buf, limit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(f.fd);
  if (failed) return std::nullopt;
  return text;
}

}  // namespace platform
