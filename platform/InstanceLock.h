// Where single-instance lock files live, and what they are called.
//
// Provides:
// [X] LockDirectory: $XDG_RUNTIME_DIR when it is a directory owned by this
//     user that nobody else can write to; otherwise a per-user directory
//     hevik-UID under $TMPDIR (or /tmp), created with mode 0700 and used only
//     when lstat shows a real directory owned by this user with no access for
//     others (as tmux keeps tmux-UID); otherwise none (the caller says so:
//     that start does not keep to one instance).
// [X] LockFileName: one lock per program name and display (a display is the
//     session its windows live in), always within the file-name limit:
//     a name too long is cut and told apart by a hash of the whole.
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> LockDirectory(const char* runtimeDir, const char* tmpDir);
// The per-user directory that LockDirectory falls back to.
std::string FallbackLockDirectory(const char* tmpDir);

// display: the session's display name (the X display's, else the Wayland
// display's), or null or empty without one.
std::string LockFileName(const std::string& programName, const char* display);

}  // namespace platform
