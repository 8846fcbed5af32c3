#include "app/MainApp.h"

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include "app/ConfigStore.h"
#include "app/SkinScale.h"
#include "login/MainDlg.h"

namespace {
// GDI+ lives from start-up to ExitInstance.
ULONG_PTR g_gdiplusToken = 0;
}  // namespace

CMainApp::~CMainApp() = default;

BOOL CMainApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    EnableControlContainer();

    // The store's first use initialises COM, before the XML parser and any browser.
    CConfigStore::Instance().Load();
    // With the "auto" scale the windows made from here on follow each monitor's DPI.
    skinscale::FollowMonitorDpi();

    Gdiplus::GdiplusStartupInput input;
    input.GdiplusVersion = 1;
    input.DebugEventCallback = nullptr;
    input.SuppressBackgroundThread = FALSE;
    input.SuppressExternalCodecs = FALSE;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr);

    {
        // The login window's constructor loads the background image: GDI+ must be up.
        CMainDlg loginWindow;
        m_pMainWnd = &loginWindow;
        loginWindow.DoModal();
        if (m_pMainWnd == &loginWindow) m_pMainWnd = nullptr;
    }
    return FALSE;
}

int CMainApp::ExitInstance() {
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
    g_gdiplusToken = 0;
    return CWinApp::ExitInstance();
}
