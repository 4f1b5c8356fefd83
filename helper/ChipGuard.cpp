#include "helper/ChipGuard.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ports {

namespace {

constexpr char kDriverName[] = "sis5595";

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Whether the file at path (below dir) reads "sis5595", with or without its
// line break. Sets error, and answers false, when it exists but cannot be
// read; a file that is not there (or a device without device/name) is no
// error. Never follows a last symbolic link, never waits on a FIFO, and
// reads at most a few bytes.
bool ReadsDriverName(int dir, const char* path, int& error) {
  const Fd f{openat(dir, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW)};
  if (f.fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) error = errno;
    return false;
  }
  struct stat st {};
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char text[sizeof kDriverName + 2] = {};
  ssize_t n;
  while ((n = read(f.fd, text, sizeof text - 1)) < 0 && errno == EINTR) {
  }
  if (n < 0) {
    error = errno;
    return false;
  }
  const size_t length = sizeof kDriverName - 1;
  return static_cast<size_t>(n) >= length && std::memcmp(text, kDriverName, length) == 0 &&
         (static_cast<size_t>(n) == length || (static_cast<size_t>(n) == length + 1 && text[length] == '\n'));
}

// The module's directory; a sysfs without a module directory at all is not
// mounted there, and cannot tell.
Guard ModuleLoaded(int sysfs) {
  struct stat st {};
  if (fstatat(sysfs, "module", &st, 0) != 0) return {privilege::kStageDriverModule, errno};
  if (fstatat(sysfs, "module/sis5595", &st, AT_SYMLINK_NOFOLLOW) == 0) return {privilege::kStageDriverModule, 0};
  if (errno != ENOENT) return {privilege::kStageDriverModule, errno};
  return {};
}

// One hwmon device's name and device/name.
Guard DeviceNamed(int classDir, const char* device) {
  static constexpr const char* kNameFiles[] = {"name", "device/name"};
  for (const char* file : kNameFiles) {
    char path[NAME_MAX + 16];
    std::snprintf(path, sizeof path, "%s/%s", device, file);
    int error = 0;
    if (ReadsDriverName(classDir, path, error)) return {privilege::kStageDriverDevice, 0};
    if (error != 0) return {privilege::kStageDriverDevice, error};
  }
  return {};
}

// Every hwmon device. A kernel without the hwmon class has none.
Guard AnyDeviceNamed(int sysfs) {
  const int classFd = openat(sysfs, "class/hwmon", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (classFd < 0) return errno == ENOENT ? Guard{} : Guard{privilege::kStageDriverDevice, errno};
  DIR* dir = fdopendir(classFd);
  if (!dir) {
    const int e = errno;
    close(classFd);
    return {privilege::kStageDriverDevice, e};
  }
  Guard found;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) found = {privilege::kStageDriverDevice, errno};
      break;
    }
    if (std::strncmp(entry->d_name, "hwmon", 5) != 0) continue;
    found = DeviceNamed(dirfd(dir), entry->d_name);
    if (!found.Ok()) break;
  }
  closedir(dir);
  return found;
}

}  // namespace

Guard DriverOwnsChip(const char* sysfsRoot) {
  const Fd sysfs{open(sysfsRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (sysfs.fd < 0) return {privilege::kStageDriverModule, errno};
  if (const Guard module = ModuleLoaded(sysfs.fd); !module.Ok()) return module;
  return AnyDeviceNamed(sysfs.fd);
}

}  // namespace ports
