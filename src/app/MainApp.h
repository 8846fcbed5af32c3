#pragma once
#include "winlib/App.h"

// Prepares the process-wide services and runs the login frame; the launcher never runs a
// message loop of its own.
class CMainApp : public CWinApp {
  public:
    ~CMainApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
};
