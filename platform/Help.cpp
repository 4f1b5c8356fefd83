#include "platform/Help.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Opener.h"

namespace {

std::function<bool(const std::string&)>& Launcher() {
  static std::function<bool(const std::string&)> launcher;
  return launcher;
}

std::function<void()>& FailureReporter() {
  static std::function<void()> report;
  return report;
}

bool LaunchWithDesktopOpener(const std::string& url) {
  // No shell: the URL is one argument of the opener. An opener that starts
  // but then fails is reported when it ends.
  return help::StartOpener("xdg-open", url, [] {
    if (FailureReporter()) FailureReporter()();
  });
}

bool ReadableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// File names are bytes: nothing here assumes they are UTF-8.
std::string FindDocument(const std::string& helpFile) {
  const size_t slash = helpFile.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : helpFile.substr(0, slash);
  std::string base = slash == std::string::npos ? helpFile : helpFile.substr(slash + 1);
  if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
  for (const std::string& c : {dir + "/" + base + ".html", dir + "/hevik.html", dir + "/../share/doc/hevik/hevik.html"}) {
    if (!ReadableFile(c)) continue;
    char real[PATH_MAX];
    if (realpath(c.c_str(), real)) return real;
  }
  return {};
}

// A file:// URL for any path: every byte but the unreserved ones and '/' is
// percent-encoded, so that bytes that are not UTF-8 come through unchanged.
std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

}  // namespace

namespace help {

std::string UrlFor(const char* helpFile, UINT uCommand, DWORD dwData) {
  const std::string doc = FindDocument(helpFile ? helpFile : "");
  if (doc.empty()) return {};
  char fragment[32];
  if (uCommand == HELP_CONTEXT)
    std::snprintf(fragment, sizeof fragment, "#context-0x%lx", static_cast<unsigned long>(dwData));
  else
    std::snprintf(fragment, sizeof fragment, "#contents");
  return FileUrl(doc) + fragment;
}

void SetLauncher(std::function<bool(const std::string& url)> launcher) { Launcher() = std::move(launcher); }

void SetFailureReporter(std::function<void()> report) { FailureReporter() = std::move(report); }

}  // namespace help

BOOL WinHelpA(HWND, const char* helpFile, UINT uCommand, DWORD dwData) {
  if (uCommand != HELP_CONTEXT && uCommand != HELP_CONTENTS) return TRUE;
  const std::string url = help::UrlFor(helpFile, uCommand, dwData);
  if (url.empty()) return FALSE;
  return (Launcher() ? Launcher()(url) : LaunchWithDesktopOpener(url)) ? TRUE : FALSE;
}
