// Opening and reading the kernel's small text files (/sys attributes,
// /proc/ioports) and files named by the user, without ever waiting on them.
//
// Provides: OpenRegularFile, which opens read-only, close-on-exec and
// non-blocking (a FIFO planted where a file should be cannot hold the
// caller) and keeps the descriptor only for a regular file, which the
// kernel's attribute files are; ReadSmallFile, a file's text up to a bound,
// saying why it has none (cannot be opened, no regular file, a failed read)
// and whether the file goes on past the bound.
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

struct SmallFile {
  enum class Failure { None, Open, NotRegular, Read };
  std::optional<std::string> text;  // nothing when it failed
  Failure failure = Failure::None;
  int error = 0;     // errno of the failed open or read
  bool cut = false;  // the file goes on past the bound: text holds its first limit bytes
};

// The file's text, at most limit bytes of it. A device, a FIFO or a folder
// is refused without being read, so an endless or never-ending file cannot
// hold the caller; a file that ends early (truncated meanwhile) gives what
// it had.
SmallFile ReadSmallFile(const std::string& path, std::size_t limit = 4096);

}  // namespace platform
