#include "app/MainApp.h"

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include "app/ConfigNotice.h"
#include "app/ConfigStore.h"
#include "app/SkinScale.h"
#include "browser/Trust.h"
#include "winlib/StartupProfile.h"
#include "diag/Log.h"
#include "diag/StartReport.h"
#include "login/MainDlg.h"

namespace {
// GDI+ lives from start-up to ExitInstance.
ULONG_PTR g_gdiplusToken = 0;

// What became of config.xml goes to the log, whose level the file sets.
void LogConfiguration(const CConfigStore& store) {
    const CConfigStore::LoadResult& load = store.LastLoad();
    diag::ConfigFacts facts;
    facts.file = load.file;
    if (load.systemError != 0) facts.systemError = diag::SystemError(load.systemError);
    facts.size = load.size;
    facts.parserAvailable = load.parserAvailable;
    facts.loaded = load.loaded;
    facts.errorCode = load.errorCode;
    facts.reason = load.reason;
    facts.line = load.line;
    facts.column = load.column;
    for (const auto& entry : store.Table()) facts.names.push_back(entry.first);
    diag::ReportConfiguration(std::move(facts), load.refusedBytes);
    const auto level = store.Table().find("log_level");
    diag::SetLevel(level == store.Table().end() ? std::string() : level->second);
    // Entries of trusted_hosts that trust nothing (a "*." over a public suffix among them)
    // are said once, here, rather than at each navigation they do not allow.
    std::vector<trust::BadEntry> ignored;
    const auto hosts = store.Table().find("trusted_hosts");
    if (hosts != store.Table().end())
        trust::ParseHostList(hosts->second, &ignored, SystemPublicSuffixes());
    for (const trust::BadEntry& entry : ignored)
        diag::Error("trust", "trusted_hosts entry \"%s\" trusts nothing: %s", entry.entry.c_str(),
                    entry.why.c_str());
}
}  // namespace

CMainApp::~CMainApp() = default;

BOOL CMainApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);
    STARTUP_MARK("common controls");

    CWinApp::InitInstance();
    EnableControlContainer();

    // The store's first use initialises COM, before the XML parser and any browser.
    CConfigStore& store = CConfigStore::Instance();
    STARTUP_MARK("COM");
    store.Load();
    STARTUP_MARK("configuration loaded");
    LogConfiguration(store);
    STARTUP_MARK("configuration logged");
    // Without its configuration the launcher would show an empty, invisible window and run on.
    if (!store.LastLoad().Usable()) {
        ShowConfigNotice(store.LastLoad());
        m_endReason = kConfigUnusable;
        RememberQuit(kConfigUnusableStatus);
        return FALSE;
    }
    // With the "auto" scale the windows made from here on follow each monitor's DPI.
    skinscale::FollowMonitorDpi();

    Gdiplus::GdiplusStartupInput input;
    input.GdiplusVersion = 1;
    input.DebugEventCallback = nullptr;
    input.SuppressBackgroundThread = FALSE;
    input.SuppressExternalCodecs = FALSE;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr);
    STARTUP_MARK("GDI+ started");

    {
        // The login window's constructor loads the background image: GDI+ must be up.
        CMainDlg loginWindow;
        STARTUP_MARK("images decoded");
        m_pMainWnd = &loginWindow;
        loginWindow.DoModal();
        if (m_pMainWnd == &loginWindow) m_pMainWnd = nullptr;
    }
    return FALSE;
}

int CMainApp::ExitInstance() {
    if (g_gdiplusToken) Gdiplus::GdiplusShutdown(g_gdiplusToken);
    g_gdiplusToken = 0;
    return CWinApp::ExitInstance();
}
