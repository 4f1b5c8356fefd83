#include "platform/InstanceLock.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t kFileNameMax = 255;  // NAME_MAX on Linux file systems
constexpr const char* kSuffix = ".lock";

bool OwnedAndClosed(const struct stat& st, mode_t forbidden) {
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & forbidden) == 0;
}

std::uint64_t Fnv1a(const std::string& s) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Characters that do not belong in a file name become '_'.
std::string Plain(std::string key) {
  for (char& c : key) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return key;
}

// ":0.0" and ":0" are one display (one X server); the screen does not count.
std::string DisplayKey(const std::string& display) {
  std::string key = display;
  const size_t colon = key.rfind(':');
  const size_t dot = key.find('.', colon == std::string::npos ? 0 : colon);
  if (colon != std::string::npos && dot != std::string::npos) key.erase(dot);
  return Plain(key);
}

// A directory of this user's alone, made when missing.
bool MadePrivate(const std::string& dir) {
  mkdir(dir.c_str(), 0700);  // it may exist already: what it is counts, below
  struct stat st {};
  return lstat(dir.c_str(), &st) == 0 && OwnedAndClosed(st, S_IRWXG | S_IRWXO);
}

// A directory owned by this user that nobody else can write to.
bool OwnedNotShared(const char* dir) {
  struct stat st {};
  return dir && *dir == '/' && stat(dir, &st) == 0 && OwnedAndClosed(st, S_IWGRP | S_IWOTH);
}

}  // namespace

std::vector<LockPlace> LockDirectories(const char* runtimeDir, const char* tmpDir, const char* homeDir) {
  // Another user's or a shared directory would let others hold the lock, or
  // plant a file in its place.
  if (OwnedNotShared(runtimeDir)) return {{runtimeDir, false}};
  std::vector<LockPlace> places;
  if (const std::string tmp = FallbackLockDirectory(tmpDir); MadePrivate(tmp)) places.push_back({tmp, false});
  if (OwnedNotShared(homeDir)) {
    mkdir((std::string(homeDir) + "/.cache").c_str(), 0700);
    if (const std::string home = HomeLockDirectory(homeDir); MadePrivate(home)) places.push_back({home, true});
  }
  return places;
}

std::string FallbackLockDirectory(const char* tmpDir) {
  const std::string parent = tmpDir && *tmpDir == '/' ? tmpDir : "/tmp";
  return parent + "/hevik-" + std::to_string(getuid());
}

std::string HomeLockDirectory(const char* homeDir) { return std::string(homeDir ? homeDir : "") + "/.cache/hevik"; }

std::string LockFileName(const std::string& programName, const char* display, const char* host) {
  std::string base = programName;
  if (display && *display) base += "@" + DisplayKey(display);
  if (host && *host) base += "@" + Plain(host);
  const size_t room = kFileNameMax - std::char_traits<char>::length(kSuffix);
  if (base.size() > room) {
    char hash[18];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(base)));
    base = base.substr(0, room - 17) + hash;
  }
  return base + kSuffix;
}

}  // namespace platform
