// The help engine: the program's HTML help document opened in the desktop's
// browser.
//
// Provides:
// [X] WinHelpA (HELP_CONTENTS and HELP_CONTEXT only; other commands do nothing
//     and succeed): maps the help file path (the executable's path with ".HLP")
//     to the HTML document beside it (the same name with ".html", or the
//     installed copy under share/doc) and opens it at its contents or at the
//     anchor of a context number ("#context-0x20066")
// [X] the document opened by xdg-open without a shell; the path (any bytes) and
//     the context only ever form one percent-encoded file:// URL argument
// [X] an opener that starts and then fails within its first seconds reported
//     through the failure reporter (the framework's help-failure box)
// [X] a launcher hook for tests
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/WinTypes.h"

BOOL WinHelpA(HWND hWndMain, const char* helpFile, UINT uCommand, DWORD dwData);

namespace help {
// The file:// URL that a help request opens, or empty when no document exists.
std::string UrlFor(const char* helpFile, UINT uCommand, DWORD dwData);
// Replaces the launcher; it receives the URL and answers whether it started.
void SetLauncher(std::function<bool(const std::string& url)> launcher);
// What to do when an opener that was started fails after all.
void SetFailureReporter(std::function<void()> report);
}  // namespace help
