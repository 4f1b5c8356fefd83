#include "helper/ChipLock.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ports {

namespace {

// Reads a whole small file into text (NUL-terminated, cut at size - 1).
// Answers its length, or -1 with errno.
ssize_t ReadSmall(const char* path, char* text, size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  size_t have = 0;
  while (have < size - 1) {
    const ssize_t n = read(fd, text + have, size - 1 - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  text[have] = '\0';
  return static_cast<ssize_t>(have);
}

// The value of a "Key:\tvalue" line of a /proc status file, or nullptr.
const char* Field(const char* text, const char* key) {
  const size_t length = std::strlen(key);
  for (const char* line = text; *line;) {
    if (std::strncmp(line, key, length) == 0) {
      const char* value = line + length;
      while (*value == ' ' || *value == '\t') ++value;
      return value;
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return nullptr;
}

bool FieldIs(const char* text, const char* key, const char* value) {
  const char* v = Field(text, key);
  const size_t length = std::strlen(value);
  return v && std::strncmp(v, value, length) == 0 && (v[length] == '\n' || v[length] == '\0');
}

// Whether the effective set of a status file's CapEff holds CAP_SYS_RAWIO.
bool HasRawio(const char* status) {
  const char* v = Field(status, "CapEff:");
  if (!v) return false;
  char* end = nullptr;
  const unsigned long long set = std::strtoull(v, &end, 16);
  return end != v && (set >> CAP_SYS_RAWIO & 1) != 0;
}

// Whether pid lives in the first user namespace, whose capabilities are
// real ones: its uid_map is the identity over every id.
bool InFirstUserNamespace(long pid) {
  char path[48];
  std::snprintf(path, sizeof path, "/proc/%ld/uid_map", pid);
  char text[128];
  if (ReadSmall(path, text, sizeof text) <= 0) return false;
  unsigned long inside = 1, outside = 1, count = 0;
  char rest = 0;
  return std::sscanf(text, "%lu %lu %lu %c", &inside, &outside, &count, &rest) == 3 && inside == 0 &&
         outside == 0 && count == 4294967295UL;
}

enum class Seen { NoHelper, Helper, LockingDown };

// What pid's status shows: a port helper serving or still setting up
// (ChipLock.h), or one that has given up its right and not yet entered
// seccomp strict mode, which it does within microseconds.
Seen Look(long pid, bool setUpNeedsRawio) {
  char path[48];
  std::snprintf(path, sizeof path, "/proc/%ld/status", pid);
  char status[4096];
  if (ReadSmall(path, status, sizeof status) <= 0) {
    // Gone, it holds nothing. Alive but hidden (/proc mounted with hidepid
    // shows no other user's processes), it cannot be ruled out.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? Seen::Helper : Seen::NoHelper;
  }
  const char* name = Field(status, "Name:");
  if (!name || std::strncmp(name, "hevik-ports", 11) != 0) return Seen::NoHelper;
  const bool lockedDown = FieldIs(status, "NoNewPrivs:", "1") && FieldIs(status, "CapEff:", "0000000000000000");
  if (FieldIs(status, "Seccomp:", "1")) return lockedDown ? Seen::Helper : Seen::NoHelper;
  if (!setUpNeedsRawio) return Seen::Helper;
  if (HasRawio(status) && InFirstUserNamespace(pid)) return Seen::Helper;
  return lockedDown ? Seen::LockingDown : Seen::NoHelper;
}

// Whether pid is a port helper. One between giving up its right and seccomp
// is looked at again, a millisecond at a time, while pausesLeft lasts: the
// whole scan shares 100 ms, so that many names that only look like helpers
// locking down cannot hold a real helper past its hello. A helper is past
// that step long before, while something that only looks like one stays.
bool IsPortHelper(long pid, bool setUpNeedsRawio, int& pausesLeft) {
  for (;;) {
    const Seen seen = Look(pid, setUpNeedsRawio);
    if (seen != Seen::LockingDown) return seen == Seen::Helper;
    if (pausesLeft <= 0) return false;
    --pausesLeft;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// The pid that a /proc/net/unix path "@<prefix>.<pid>.<nonce>" names, or 0
// when the path is none of the prefix's.
long ClaimedPid(const char* path, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (path[0] != '@' || std::strncmp(path + 1, prefix, length) != 0 || path[1 + length] != '.') return 0;
  const char* digits = path + 2 + length;
  char* end = nullptr;
  const long pid = std::strtol(digits, &end, 10);
  return end != digits && *end == '.' && pid > 0 ? pid : 0;
}

// Binds "\0<prefix>.<pid>.<nonce>" on fd; the nonce makes the name one that
// nobody can bind first. Answers 0 or errno; name receives the name.
int BindOwnName(int fd, const char* prefix, char* name, size_t size) {
  for (int attempt = 0;; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long nonce = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(now.tv_sec) << 30);
    std::snprintf(name, size, "%s.%ld.%lx%x", prefix, static_cast<long>(getpid()), nonce, attempt);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = strnlen(name, sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name, length);  // sun_path[0] stays 0: the abstract namespace
    const auto bytes = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), bytes) == 0) return 0;
    if (errno != EADDRINUSE || attempt == 7) return errno;
  }
}

// One line of /proc/net/unix: its last field is the path, when it has one.
long HelperOnLine(const char* line, const char* prefix, const char* own, bool setUpNeedsRawio, int& pausesLeft) {
  const char* space = std::strrchr(line, ' ');
  if (!space) return 0;
  const char* path = space + 1;
  const long pid = ClaimedPid(path, prefix);
  if (pid == 0 || pid == static_cast<long>(getpid()) || std::strcmp(path + 1, own) == 0) return 0;
  return IsPortHelper(pid, setUpNeedsRawio, pausesLeft) ? pid : 0;
}

// Every name of the prefix in /proc/net/unix. Answers the pid of a port
// helper that holds one (0 when none does), or -errno when the table cannot
// be read. Lines too long for the buffer hold no name of ours and are
// skipped whole.
long FindOtherHelper(const char* prefix, const char* own, bool setUpNeedsRawio) {
  const int fd = open("/proc/net/unix", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  char line[512];
  size_t have = 0;
  bool overlong = false;
  long found = 0;
  int pausesLeft = 100;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) found = -errno;
    if (n <= 0) break;
    for (ssize_t k = 0; k < n && found == 0; ++k) {
      if (chunk[k] != '\n') {
        if (have < sizeof line - 1) line[have++] = chunk[k];
        else overlong = true;
        continue;
      }
      line[have] = '\0';
      if (!overlong) found = HelperOnLine(line, prefix, own, setUpNeedsRawio, pausesLeft);
      have = 0;
      overlong = false;
    }
    if (found != 0) break;
  }
  close(fd);
  return found;
}

}  // namespace

Guard TakeChipLock(const char* prefix, bool setUpNeedsRawio) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {privilege::kStageChipLock, errno};
  char own[sizeof(sockaddr_un::sun_path)];
  if (const int e = BindOwnName(fd, prefix, own, sizeof own); e != 0) {
    close(fd);
    return {privilege::kStageChipLock, e};
  }
  // The name is bound before the look, so that of two helpers the later
  // one always sees the earlier.
  const long other = FindOtherHelper(prefix, own, setUpNeedsRawio);
  if (other == 0) return {};  // fd stays open: the name is held until the process ends
  close(fd);  // a refused helper lets go at once, so that it makes no later one refuse
  if (other < 0) return {privilege::kStageChipLock, static_cast<int>(-other)};
  return {privilege::kStageChipHeld, static_cast<int>(other)};  // the error field carries the holder's pid
}

}  // namespace ports
