/*
 * Registers the application object on construction; AppMain later finds it, initialises it and
 * runs the message loop, whose quit code ExitInstance returns.
 */
#include "winlib/App.h"

#include "winlib/Wnd.h"

CWinApp* CWinApp::s_pApp = nullptr;

CWinApp::CWinApp() {
    s_pApp = this;
}

CWinApp::~CWinApp() {
    // An object constructed later keeps its place as the current one.
    if (s_pApp == this) s_pApp = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return m_nQuitCode;
}

int CWinApp::Run() {
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (CWnd::WalkPreTranslateTree(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    RememberQuit(static_cast<int>(msg.wParam));
    return ExitInstance();
}

namespace winlib {

int AppMain(HINSTANCE instance) {
    CWinApp* app = CWinApp::Current();
    if (!app) return -1;
    app->m_hInstance = instance;
    // The status here is 0 unless a quit code was remembered or ExitInstance is overridden.
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}

}  // namespace winlib
