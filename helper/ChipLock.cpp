#include "helper/ChipLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ports {

namespace {

// The pid on one /proc/locks line, when it is an FLOCK on the file with
// that device and inode: "1: FLOCK  ADVISORY  WRITE 4242 08:02:131073 0 EOF".
// Answers 0 for any other line; with anyDevice, the device is not compared.
long FlockHolder(const char* line, unsigned major, unsigned minor, unsigned long inode, bool anyDevice = false) {
  char kind[16], mode[16], access[16];
  long pid = 0;
  unsigned maj = 0, min = 0;
  unsigned long ino = 0;
  if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access, &pid, &maj, &min, &ino) != 7)
    return 0;
  if (std::strcmp(kind, "FLOCK") != 0 || ino != inode || (!anyDevice && (maj != major || min != minor))) return 0;
  return pid > 0 ? pid : 0;
}

// The pid that /proc/locks names as holding an FLOCK on the file of st, or
// 0 when it names none (or cannot be read). Lines too long for the buffer
// are no lock of this kind and are skipped whole. Some file systems (btrfs
// subvolumes) show another device there than stat does: a line with the
// inode alone is taken when none has both.
long LockHolder(const struct stat& st) {
  const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const unsigned major = ::major(st.st_dev), minor = ::minor(st.st_dev);
  const auto inode = static_cast<unsigned long>(st.st_ino);
  char line[256];
  size_t have = 0;
  bool overlong = false;
  long found = 0, sameInode = 0;
  char chunk[4096];
  while (found == 0) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t k = 0; k < n && found == 0; ++k) {
      if (chunk[k] != '\n') {
        if (have < sizeof line - 1) line[have++] = chunk[k];
        else overlong = true;
        continue;
      }
      line[have] = '\0';
      if (!overlong) {
        found = FlockHolder(line, major, minor, inode);
        if (sameInode == 0) sameInode = FlockHolder(line, 0, 0, inode, true);
      }
      have = 0;
      overlong = false;
    }
  }
  close(fd);
  return found != 0 ? found : sameInode;
}

}  // namespace

Guard TakeChipLock(const char* path, int& fd) {
  fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {privilege::kStageChipLock, errno};
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode)) error = EINVAL;  // a FIFO or device would lock nothing that a helper shares
  else if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
  else if (errno != EWOULDBLOCK) error = errno;
  close(fd);
  fd = -1;
  if (error != 0) return {privilege::kStageChipLock, error};
  return {privilege::kStageChipHeld, static_cast<int>(LockHolder(st))};  // the error field carries the holder's pid
}

}  // namespace ports
