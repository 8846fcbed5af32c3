#include <windows.h>

#include "app/MainApp.h"
#include "diag/CrashReport.h"
#include "diag/Log.h"
#include "winlib/App.h"

// The one application object.
CMainApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    diag::InstallCrashHandler();
    diag::Start();
    const int status = winlib::AppMain(instance);
    diag::ProcessEnding(status, "the last window closed");
    return status;
}
