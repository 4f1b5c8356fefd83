// The application object and the framework's process-wide services.
//
// Provides:
// [X] CWinApp with the names derived from the running executable
//     (m_pszExeName, m_pszAppName, m_pszHelpFilePath), its main window and an
//     exit status
// [X] help routing: WinHelp, OnHelp with the F1 search for a help context
// [X] AfxWinMain: the Qt application (on a platform the caller may choose,
//     with a failure to start it reported to the caller rather than
//     aborting), then InitInstance and ExitInstance
// [X] AfxGetApp, AfxGetMainWnd
// [X] AfxMessageBox with the framework's messages (MB_OK only, with or
//     without the exclamation icon), and a hook that tests use in its place
// [ ] a message loop of the program's own, documents, frame windows: unused
#pragma once

#include <functional>
#include <string>

#include "platform/Wnd.h"

// Framework message strings and their ids.
constexpr UINT AFX_IDP_FAILED_TO_LAUNCH_HELP = 0xF107;
constexpr UINT AFX_IDP_PARSE_INT = 0xF110;
constexpr UINT AFX_IDP_PARSE_INT_RANGE = 0xF112;
const char* AfxFrameworkString(UINT id);

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONEXCLAMATION = 0x30;

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(const char* lpszAppName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  virtual void WinHelp(DWORD dwData, UINT nCmd = HELP_CONTEXT);
  void OnHelp();
  void Enable3dControlsStatic() {}

  // Derives the names from an executable path (the framework does this with
  // /proc/self/exe before InitInstance).
  void SetModulePath(const std::string& path);
  const std::string& ModulePath() const { return m_modulePath; }

  const char* m_pszExeName = "";
  const char* m_pszAppName = "";
  const char* m_pszHelpFilePath = "";
  CWnd* m_pMainWnd = nullptr;
  int m_nExitCode = 0;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;

 private:
  std::string m_modulePath, m_exeName, m_appName, m_helpPath;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
void AfxEnableControlContainer();

// Runs the framework: makes the Qt application, derives the names and calls
// InitInstance, then ExitInstance. Returns the process exit status.
int AfxWinMain(int argc, char** argv);
// The Qt platform the application is made on (null: Qt's own choice, or the
// user's QT_QPA_PLATFORM). Only the application sees it: programs started
// later do not inherit it.
void AfxChoosePlatform(const char* platform);
// Called, instead of Qt's abort, when Qt cannot start the platform while the
// application is made: with the platform's name and the platforms Qt has
// (as Qt lists them, or empty). It must end the process.
using PlatformFailure = void (*)(const std::string& platform, const std::string& available);
void AfxSetPlatformFailure(PlatformFailure onFailure);

// Message boxes of the framework: OK button, exclamation icon, the application
// name as title. nIDHelp is the message's help id (0: none).
int AfxMessageBox(const char* text, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));

struct MessageBoxRequest {
  std::string title;
  std::string text;
  UINT type;
  UINT helpId;
};
// Replaces the real message box (tests record the request and answer at once).
void AfxSetMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook);
// The help id of the framework message box shown now, or -1 when none is.
long long AfxCurrentMessageBoxHelpId();
