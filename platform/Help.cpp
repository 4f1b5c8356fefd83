#include "platform/Help.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace {

std::function<bool(const std::string&)>& Launcher() {
  static std::function<bool(const std::string&)> launcher;
  return launcher;
}

bool LaunchWithDesktopOpener(const std::string& url) {
  // No shell: the URL is one argument of the opener.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)});
}

QString FindDocument(const QString& helpFile) {
  const QFileInfo hlp(helpFile);
  const QString dir = hlp.absolutePath();
  const QStringList candidates{dir + QLatin1Char('/') + hlp.completeBaseName() + QStringLiteral(".html"),
                               dir + QStringLiteral("/hevik.html"),
                               dir + QStringLiteral("/../share/doc/hevik/hevik.html")};
  for (const QString& c : candidates) {
    const QFileInfo f(c);
    if (f.isFile() && f.isReadable()) return f.canonicalFilePath();
  }
  return {};
}

}  // namespace

namespace help {

std::string UrlFor(const char* helpFile, UINT uCommand, DWORD dwData) {
  const QString doc = FindDocument(QString::fromUtf8(helpFile ? helpFile : ""));
  if (doc.isEmpty()) return {};
  QUrl url = QUrl::fromLocalFile(doc);
  if (uCommand == HELP_CONTEXT)
    url.setFragment(QStringLiteral("context-0x%1").arg(dwData, 0, 16));
  else
    url.setFragment(QStringLiteral("contents"));
  return url.toString(QUrl::FullyEncoded).toStdString();
}

void SetLauncher(std::function<bool(const std::string& url)> launcher) { Launcher() = std::move(launcher); }

}  // namespace help

BOOL WinHelpA(HWND, const char* helpFile, UINT uCommand, DWORD dwData) {
  if (uCommand != HELP_CONTEXT && uCommand != HELP_CONTENTS) return TRUE;
  const std::string url = help::UrlFor(helpFile, uCommand, dwData);
  if (url.empty()) return FALSE;
  return (Launcher() ? Launcher()(url) : LaunchWithDesktopOpener(url)) ? TRUE : FALSE;
}
