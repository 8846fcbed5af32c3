#include <windows.h>

#include "app/MainApp.h"
#include "winlib/StartupProfile.h"
#include "diag/CrashReport.h"
#include "diag/Log.h"
#include "winlib/App.h"

// The one application object.
CMainApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    STARTUP_MARK("WinMain entered");
    diag::InstallCrashHandler();
    diag::Start();
    STARTUP_MARK("log started");
    const int status = winlib::AppMain(instance);
    diag::ProcessEnding(status, theApp.EndReason());
    return status;
}
