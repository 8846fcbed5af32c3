#include <windows.h>

#include <cstdlib>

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

// The run-time library's default for an uncaught exception before the crash handler takes over
// (static initialisation): abort(), as its own handler does after naming the exception's type on
// stderr, which a windowed program has none of. Defined here, the library's version and its
// demangler (50 KB) stay out of the program.
namespace __gnu_cxx {
[[noreturn]] void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx
