// The application: one instance per executable name, running the monitor
// dialog as its main window.
#pragma once

#include "platform/WinApp.h"

class CMonitorApp : public CWinApp {
 public:
  CMonitorApp();
  BOOL InitInstance() override;

 private:
  static void RaiseRunningInstance(const char* name);

  DECLARE_MESSAGE_MAP()
};

extern CMonitorApp theApp;
