// Where single-instance lock files live, and what they are called.
//
// Provides:
// [X] LockDirectories: $XDG_RUNTIME_DIR alone when it is a directory owned by
//     this user that nobody else can write to. Otherwise every one of two
//     per-user directories that is usable, and a start holds the lock in
//     each: hevik-UID under $TMPDIR (or /tmp), as tmux keeps tmux-UID, and
//     .cache/hevik in the home directory, which no other user can make or
//     enter first. Each is created with mode 0700 and used only when lstat
//     shows a real directory owned by this user with no access for others
//     (the home itself: owned by this user, closed to writers). Another user
//     who makes hevik-UID first leaves the home's lock in force, and one
//     who removes it later cannot split two starts: the later start finds
//     the earlier one's lock in the home. None usable: the caller says so,
//     and that start does not keep to one instance.
// [X] LockFileName: one lock per program name and display (a display, X's
//     else Wayland's, is the session its windows live in), and per host where the folder may be
//     shared between machines (a home), always within the file-name limit:
//     a name too long is cut and told apart by a hash of the whole.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct LockPlace {
  std::string dir;
  bool sharedWithOtherHosts = false;  // a home: the lock's name also names this host
};

std::vector<LockPlace> LockDirectories(const char* runtimeDir, const char* tmpDir, const char* homeDir);
// The per-user directories that LockDirectories falls back to.
std::string FallbackLockDirectory(const char* tmpDir);
std::string HomeLockDirectory(const char* homeDir);

// display: the session's display name (the X display's, else the Wayland
// display's), or null or empty without one;
// host: this machine's name, or null where the folder is this machine's own.
std::string LockFileName(const std::string& programName, const char* display, const char* host = nullptr);

}  // namespace platform
