// Start-up and shutdown of the application object, in one process: the login frame runs
// modally inside InitInstance, and ExitInstance runs once, after both frame windows are gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "GameRun.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "app/MainApp.h"
#include "browser/SimpleBrowser.h"
#include "login/MainDlg.h"
#include "res/resource.h"
#include "winlib/Wnd.h"

namespace {

class CountingApp : public CMainApp {
  public:
    int ExitInstance() override {
        ++m_exits;
        m_windowsAtExit = gamerun::ProgramWindows();
        m_mainAtExit = m_pMainWnd;
        return CMainApp::ExitInstance();
    }
    int m_exits = 0;
    int m_windowsAtExit = -1;
    CWnd* m_mainAtExit = reinterpret_cast<CWnd*>(1);
};

// Presses Escape in the login window once the frame runs, as a player would.
void CALLBACK PressEscape(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    CWinApp* app = CWinApp::Current();
    ASSERT_TRUE(app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd);
    HWND login = app->m_pMainWnd->m_hWnd;
    HWND background = ::GetWindow(login, GW_OWNER);
    EXPECT_NE(background, nullptr) << "the login window is owned by its background window";
    EXPECT_TRUE(::IsWindowVisible(login));
    ::PostMessageA(login, WM_KEYDOWN, VK_ESCAPE, 0);
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // From the tests' folder, before the working folder becomes the current directory.
        m_background = gamerun::SampleBackgroundFromProgramFolder("..\\..\\skin");
        m_folder = std::make_unique<testfs::WorkingFolder>("apptest");
        CConfigStore::Instance().Reset({});
    }
    void TearDown() override {
        m_folder.reset();
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    std::unique_ptr<testfs::WorkingFolder> m_folder;
    std::string m_background;
};

TEST_F(AppTest, EscapeEndsTheFrameAndExitInstanceRunsOnceAfterIt) {
    CountingApp app;
    ::SetTimer(nullptr, 0, 500, &PressEscape);
    winlib::AppMain(::GetModuleHandleA(nullptr));
    EXPECT_EQ(app.m_exits, 1);
    EXPECT_EQ(app.m_windowsAtExit, 0) << "both frame windows are destroyed before ExitInstance";
    EXPECT_EQ(app.m_mainAtExit, nullptr);
}

// What the login frame found set up while it ran, seen from inside its modal loop.
struct FrameSeen {
    bool loginIsMainWindow = false;
    bool controlHosting = false;
    bool browserCreated = false;
    RECT background{};
    RECT closeButton{};
};

// Configuration, control hosting and the main-window reference come before the frame, which
// runs inside InitInstance; both its windows are gone when InitInstance returns FALSE, and
// ExitInstance is left to the framework.
TEST_F(AppTest, InitInstanceRunsTheConfiguredFrameInsideAndReturnsFalseAfterIt) {
    {
        std::ofstream config("config.xml", std::ios::binary);
        config << "<c><login_bg>" << m_background << "</login_bg><login_url>about:blank</login_url>"
               << "<login_browserctrl_posx>20</login_browserctrl_posx>"
               << "<login_browserctrl_posy>70</login_browserctrl_posy>"
               << "<login_browserctrl_width>400</login_browserctrl_width>"
               << "<login_browserctrl_height>300</login_browserctrl_height>"
               << "<login_closebtn_posx>806</login_closebtn_posx>"
               << "<login_closebtn_posy>29</login_closebtn_posy>"
               << "<login_closebtn_width>30</login_closebtn_width>"
               << "<login_closebtn_height>24</login_closebtn_height></c>";
    }
    CountingApp app;
    FrameSeen seen;
    gamerun::Later inFrame(
        [&] {
            auto* login = dynamic_cast<CMainDlg*>(app.m_pMainWnd);
            return login && login->Background() && login->Background()->IsWindowVisible();
        },
        [&] {
            auto* login = dynamic_cast<CMainDlg*>(app.m_pMainWnd);
            seen.loginIsMainWindow = true;
            seen.controlHosting = app.IsControlContainerEnabled();
            auto* host = dynamic_cast<SimpleBrowser*>(
                CWnd::FromHandlePermanent(login->GetDlgItem(IDC_LOGIN_BROWSER)));
            seen.browserCreated = host && host->GetBrowser();
            seen.background = login->Background()->GetWindowRect();
            ::GetWindowRect(login->GetDlgItem(IDC_LOGIN_CLOSE), &seen.closeButton);
            ::PostMessageA(login->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
        });

    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(inFrame.Ran()) << "the login frame runs inside InitInstance";
    EXPECT_TRUE(seen.loginIsMainWindow);
    EXPECT_TRUE(seen.controlHosting);
    EXPECT_TRUE(seen.browserCreated) << "control hosting is enabled before the frame";
    // The configuration was loaded before the frame: the background has the image's size and
    // the close button its configured place over it.
    EXPECT_EQ(860, seen.background.right - seen.background.left);
    EXPECT_EQ(560, seen.background.bottom - seen.background.top);
    EXPECT_EQ(806, seen.closeButton.left - seen.background.left);
    EXPECT_EQ(29, seen.closeButton.top - seen.background.top);
    EXPECT_EQ(30, seen.closeButton.right - seen.closeButton.left);
    EXPECT_EQ(nullptr, app.m_pMainWnd);
    EXPECT_EQ(0, gamerun::ProgramWindows()) << "both frame windows are gone when it returns";
    EXPECT_EQ(app.m_exits, 0) << "the framework, not InitInstance, calls ExitInstance";
    app.ExitInstance();
}

}  // namespace
