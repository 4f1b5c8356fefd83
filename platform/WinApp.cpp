#include "platform/WinApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QScreen>
#include <QStyleFactory>
#include <QWidget>
#include <climits>
#include <clocale>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "platform/FramePace.h"
#include "platform/Help.h"
#include "platform/ScaledText.h"

namespace {

CWinApp* g_app = nullptr;
std::function<int(const MessageBoxRequest&)> g_messageBoxHook;
std::vector<UINT> g_shownMessageBoxHelpIds;

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string("Hevik");
}

// F1 in a framework message box asks the application for help, which then
// answers with the box's own context.
class HelpKeyFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_F1) {
        if (!(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && AfxGetApp())
          AfxGetApp()->OnHelp();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

const char* g_platform = nullptr;
PlatformFailure g_platformFailure = nullptr;
QtMessageHandler g_qtHandler = nullptr;
std::vector<std::pair<QtMsgType, std::string>> g_startMessages;

// While the application is made, Qt's messages are held back: a platform
// that cannot start ends in a fatal message (and Qt's abort), which is told
// to the failure handler as one line instead; a start that works lets the
// held messages through.
void HoldStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    g_startMessages.emplace_back(type, qFormatLogMessage(type, context, text).toStdString());
    return;
  }
  const QString marker = QStringLiteral("Available platform plugins are: ");
  const qsizetype at = text.indexOf(marker);
  const QString available = at < 0 ? QString() : text.mid(at + marker.size()).trimmed();
  QString platform = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
  if (platform.isEmpty()) platform = QStringLiteral("(Qt's default)");
  if (g_platformFailure) g_platformFailure(platform.toStdString(), available.toStdString());
  if (g_qtHandler) g_qtHandler(type, context, text);
}

void ReleaseStartMessages() {
  qInstallMessageHandler(g_qtHandler);
  for (const auto& [type, text] : g_startMessages) std::fprintf(stderr, "%s\n", text.c_str());
  g_startMessages.clear();
}

}  // namespace

void AfxChoosePlatform(const char* platform) { g_platform = platform; }

void AfxSetPlatformFailure(PlatformFailure onFailure) { g_platformFailure = onFailure; }

const char* AfxFrameworkString(UINT id) {
  switch (id) {
    case AFX_IDP_FAILED_TO_LAUNCH_HELP: return "ﾍﾙﾌﾟの起動に失敗しました。";
    case AFX_IDP_PARSE_INT: return "整数を入力してください。";
    case AFX_IDP_PARSE_INT_RANGE: return "%1 から %2 までの整数を入力してください。";
    default: return nullptr;
  }
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* /*lpszAppName*/) {
  g_app = this;
  // The help engine says so when it fails, also when its opener fails late.
  help::SetFailureReporter([] { AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP, MB_OK | MB_ICONEXCLAMATION, 0); });
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

void CWinApp::SetModulePath(const std::string& path) {
  m_modulePath = path;
  const size_t slash = path.find_last_of("/\\:");
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  m_exeName = dot == std::string::npos ? base : base.substr(0, dot);
  m_appName = m_exeName;  // no application-title string in the resources
  const size_t pathDot = path.find_last_of('.');
  const bool dotInBase = pathDot != std::string::npos && (slash == std::string::npos || pathDot > slash);
  m_helpPath = (dotInBase ? path.substr(0, pathDot) : path) + ".HLP";
  m_pszExeName = m_exeName.c_str();
  m_pszAppName = m_appName.c_str();
  m_pszHelpFilePath = m_helpPath.c_str();
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_nExitCode; }

void CWinApp::WinHelp(DWORD dwData, UINT nCmd) {
  if (m_pMainWnd) m_pMainWnd->WinHelp(dwData, nCmd);
}

void CWinApp::OnHelp() {
  // A framework message box in front answers with its own context.
  const long long boxHelp = AfxCurrentMessageBoxHelpId();
  if (boxHelp >= 0) {
    if (boxHelp != 0) WinHelp(HID_BASE_PROMPT + static_cast<DWORD>(boxHelp), HELP_CONTEXT);
    return;
  }
  // Otherwise the first window that answers, from the capture, the focus and
  // the main window's last active pop-up, each with its parents and owners.
  // (With no pop-up open, the main window is its own last active pop-up.)
  QWidget* popup = QApplication::activeModalWidget();
  if (!popup && m_pMainWnd) popup = m_pMainWnd->Widget();
  std::vector<QWidget*> starts{QWidget::mouseGrabber(), QApplication::focusWidget(), popup};
  for (QWidget* start : starts) {
    for (QWidget* w = start; w; w = w->parentWidget()) {
      for (CWnd* wnd = CWnd::FromWidget(w); wnd; wnd = wnd->GetParent() ? wnd->GetParent() : wnd->GetOwner()) {
        if (wnd->SendMessage(WM_COMMANDHELP, 0, 0)) return;
      }
    }
  }
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

void AfxEnableControlContainer() {}

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  // Qt's own event loop costs a fifth less per wake than GLib's, and nothing
  // here needs GLib's: the choice is read once, while the application is made,
  // and leaves the environment before anything could start a program (the
  // help opener, an alarm program or a session bus would pass it on). A user's
  // own setting stays as it is.
  const bool chooseLoop = !qEnvironmentVariableIsSet("QT_NO_GLIB");
  if (chooseLoop) qputenv("QT_NO_GLIB", "1");
  // Nothing here draws with OpenGL either, yet Qt 5's xcb platform loads its
  // GLX integration, and with it Mesa and LLVM (some 45 MB resident), as
  // soon as a window is made. The choice of none is read on Qt's first
  // question about OpenGL, asked here while it is set.
  const bool chooseGl = !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
  if (chooseGl) qputenv("QT_XCB_GL_INTEGRATION", "none");
  if (g_platform) qputenv("QT_QPA_PLATFORM", g_platform);
  g_qtHandler = qInstallMessageHandler(HoldStartMessages);
  QApplication qapp(argc, argv);
  ReleaseStartMessages();
  if (g_platform) qunsetenv("QT_QPA_PLATFORM");
  // Qt takes the whole locale from the environment, and with it LC_NUMERIC,
  // which would put decimal commas into every printf-style number (the
  // window's, and those said on stderr). Texts, collation and character
  // classes keep following the user's locale; numbers are the C locale's.
  std::setlocale(LC_NUMERIC, "C");
  QOpenGLContext::supportsThreadedOpenGL();
  if (chooseLoop) qunsetenv("QT_NO_GLIB");
  if (chooseGl) qunsetenv("QT_XCB_GL_INTEGRATION");
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setQuitOnLastWindowClosed(false);
  text::KeepUnscaledHinting();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    pace::SetFrameInterval(pace::FrameFromRefreshRate(screen->refreshRate()));
  app->SetModulePath(ExecutablePath());
  const QStringList missing = gdi::MissingFaces();
  if (!missing.isEmpty())
    std::fprintf(stderr,
                 "%s: the Japanese font face %s is not installed, so texts are drawn in a fallback face.\n"
                 "Install it with: apt-get install fonts-ipafont-gothic\n",
                 app->m_pszAppName, qPrintable(missing.join(QStringLiteral(", "))));
  app->InitInstance();
  return app->ExitInstance();
}

void AfxSetMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook) { g_messageBoxHook = std::move(hook); }

long long AfxCurrentMessageBoxHelpId() {
  return g_shownMessageBoxHelpIds.empty() ? -1 : static_cast<long long>(g_shownMessageBoxHelpIds.back());
}

int AfxMessageBox(const char* text, UINT nType, UINT nIDHelp) {
  const CWinApp* app = AfxGetApp();
  MessageBoxRequest request{app ? app->m_pszAppName : "", text ? text : "", nType, nIDHelp};
  g_shownMessageBoxHelpIds.push_back(nIDHelp);
  int result = IDOK;
  if (g_messageBoxHook) {
    result = g_messageBoxHook(request);
  } else {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->Widget();
    QMessageBox box((nType & MB_ICONEXCLAMATION) ? QMessageBox::Warning : QMessageBox::NoIcon,
                    QString::fromUtf8(request.title.c_str()), QString::fromUtf8(request.text.c_str()), QMessageBox::Ok,
                    owner);
    HelpKeyFilter f1;
    box.installEventFilter(&f1);
    box.exec();
  }
  g_shownMessageBoxHelpIds.pop_back();
  return result;
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  const char* text = AfxFrameworkString(nIDPrompt);
  return AfxMessageBox(text ? text : "", nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}
