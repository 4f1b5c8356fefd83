// Opening and reading the kernel's small text files (/sys attributes,
// /proc/ioports) and files named by the user, without ever waiting on them.
//
// Provides: OpenRegularFile, which opens read-only, close-on-exec and
// non-blocking (a FIFO planted where a file should be cannot hold the
// caller) and keeps the descriptor only for a regular file, which the
// kernel's attribute files are; ReadSmallFile, a whole file up to a bound.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

struct OpenedFile {
  int fd = -1;           // -1 when not opened
  int error = 0;         // errno of the failed open
  bool regular = false;  // false also when it was opened but is no regular file (then closed)
};

OpenedFile OpenRegularFile(const std::string& path);

// The file's first limit bytes, or nothing when it cannot be opened, is no
// regular file or cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit = 4096);

}  // namespace platform
