#pragma once
// The application object: exactly one per process, constructed before the entry point.
#include <windows.h>

class CWnd;

class CWinApp {
  public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE ends the program at once through ExitInstance instead of running Run.
    virtual BOOL InitInstance();
    // The value becomes the process exit status.
    virtual int ExitInstance();
    // The application's own message loop, until the quit request.
    virtual int Run();

    // Lets dialogs host ActiveX controls; without it no control can be created.
    void EnableControlContainer() { m_bControlContainer = true; }
    bool IsControlContainerEnabled() const { return m_bControlContainer; }

    // The exit code of the last quit request a message loop met.
    void RememberQuit(int exitCode) { m_nQuitCode = exitCode; }

    // The window whose destruction ends the application.
    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;

    static CWinApp* Current() { return s_pApp; }

  private:
    static CWinApp* s_pApp;
    bool m_bControlContainer = false;
    int m_nQuitCode = 0;
};

namespace winlib {
// The body of WinMain: InitInstance, then Run or ExitInstance.
int AppMain(HINSTANCE instance);
}  // namespace winlib
