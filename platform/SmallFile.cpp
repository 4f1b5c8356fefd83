/*
 * Opens a path, checks the type on the descriptor itself so that the file checked is the one read,
 * then gathers chunks until the end or just past the limit.
 */
#include "platform/SmallFile.h"

#include <algorithm>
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

SmallFile ReadSmallFile(const std::string& path, std::size_t limit) {
  SmallFile file;
  const OpenedFile f = OpenRegularFile(path);
  if (f.fd < 0) {
    // A refused file leaves error at 0, as errno is kept only when open fails; a failed fstat
    // counts as NotRegular too.
    file.failure = f.error != 0 ? SmallFile::Failure::Open : SmallFile::Failure::NotRegular;
    file.error = f.error;
    return file;
  }
  // One byte past the bound tells a file of exactly limit bytes from a longer one.
  std::string text;
  char buf[4096];
  while (text.size() <= limit) {
    // With limit 4096 and 4096 bytes held, this asks for 1 more: getting it makes 4097 and ends
    // the loop.
    const ssize_t n = ::read(f.fd, buf, std::min(sizeof buf, limit + 1 - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) file.error = errno;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(f.fd);
  // Bytes gathered before a failed read are dropped, leaving text unset.
  if (file.error != 0) {
    file.failure = SmallFile::Failure::Read;
    return file;
  }
  file.cut = text.size() > limit;
  if (file.cut) text.resize(limit);
  file.text = std::move(text);
  return file;
}

}  // namespace platform
