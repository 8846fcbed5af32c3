// Start-up and shutdown of the application object, in one process: the login frame runs
// modally inside InitInstance, and ExitInstance runs once, after both frame windows are gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GameRun.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "app/MainApp.h"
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
};

TEST_F(AppTest, EscapeEndsTheFrameAndExitInstanceRunsOnceAfterIt) {
    CountingApp app;
    ::SetTimer(nullptr, 0, 500, &PressEscape);
    winlib::AppMain(::GetModuleHandleA(nullptr));
    EXPECT_EQ(app.m_exits, 1);
    EXPECT_EQ(app.m_windowsAtExit, 0) << "both frame windows are destroyed before ExitInstance";
    EXPECT_EQ(app.m_mainAtExit, nullptr);
}

TEST_F(AppTest, InitInstanceReturnsFalseWithoutAnyConfiguration) {
    CountingApp app;
    ::SetTimer(nullptr, 0, 500, &PressEscape);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.m_exits, 0) << "the framework, not InitInstance, calls ExitInstance";
    EXPECT_TRUE(CConfigStore::Instance().Table().count("login_bg"))
        << "the login window asked the store for its background";
    app.ExitInstance();
}

}  // namespace
