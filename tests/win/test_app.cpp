// Start-up and shutdown of the application object, in one process: the login frame runs
// modally inside InitInstance, and ExitInstance runs once, after both frame windows are gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameRun.h"
#include "WorkingFolder.h"
#include "app/ConfigNotice.h"
#include "app/ConfigStore.h"
#include "app/MainApp.h"
#include "winlib/Text.h"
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
    std::ofstream("config.xml", std::ios::binary) << "<config/>";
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

// A configuration that cannot be used is told to the player in a message box that names the
// file's full path and why, before any window is made; InitInstance then returns and the run
// ends with the status of an unusable configuration.
TEST_F(AppTest, AnUnusableConfigurationIsToldAndEndsTheRun) {
    const auto write = [](const char* text) {
        return [text] { return static_cast<bool>(std::ofstream("config.xml") << text); };
    };
    const struct {
        const char* name;
        std::function<bool()> make;
        bool held;              // without sharing, as another program would, for the start
        const wchar_t* reason;  // a part of the message only this case has
    } cases[] = {
        {"missing", [] { return true; }, false, L"\x627E\x4E0D\x5230"},          // 找不到
        {"held by another program", write("<config/>"), true, L"\x5360\x7528"},  // 占用
        {"5 MiB", [] { return testfs::MakeFileOfSize(L"config.xml", 5u << 20); }, false,
         L"5242880"},
        {"not XML", write("<config>"), false, L"XML"},
    };
    const std::wstring path = winlib::ToWide(m_folder->Path("config.xml"), CP_ACP);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileA("config.xml");
        ASSERT_TRUE(c.make());
        std::unique_ptr<testfs::HeldFile> held;
        if (c.held) held = std::make_unique<testfs::HeldFile>(L"config.xml");
        CConfigStore::Instance().Reset({});
        CountingApp app;
        // Had the frame run anyway, it would be ended here rather than wait for a player.
        bool frameShown = false;
        gamerun::Later frame([&] { return app.m_pMainWnd && app.m_pMainWnd->m_hWnd; },
                             [&] {
                                 frameShown = true;
                                 ::PostMessageA(app.m_pMainWnd->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
                             });
        // Counted when messages are first handled: inside the box's own loop.
        int windowsWithTheBox = -1;
        gamerun::Later counter([] { return gamerun::ProgramWindows() >= 0; },
                               [&] { windowsWithTheBox = gamerun::ProgramWindows(); });
        gamerun::BoxAnswers answers({IDOK});
        EXPECT_FALSE(app.InitInstance());
        held.reset();
        ASSERT_EQ(1u, answers.Seen().size());
        const gamerun::BoxAnswers::Box& box = answers.Seen()[0];
        EXPECT_EQ(L"\x63D0\x793A", box.caption);  // 提示
        EXPECT_EQ(ConfigNoticeText(CConfigStore::Instance().LastLoad()), box.text);
        EXPECT_NE(std::wstring::npos, box.text.find(path + L"\n"));
        EXPECT_NE(std::wstring::npos, box.text.find(c.reason));
        EXPECT_FALSE(box.hasCancel);
        EXPECT_EQ(0, windowsWithTheBox) << "no window was made";
        EXPECT_FALSE(frameShown);
        EXPECT_EQ(CMainApp::kConfigUnusableStatus, app.ExitInstance());
        EXPECT_STREQ(CMainApp::kConfigUnusable, app.EndReason());
        EXPECT_NE(0, CMainApp::kConfigUnusableStatus);
    }
    ::DeleteFileA("config.xml");
}

// The message names the file and, in words of its own for each, what kept it from use.
TEST(ConfigNotice, NamesTheFileAndWhatKeptIt) {
    using File = CConfigStore::FileState;
    CConfigStore::LoadResult load;
    load.parserAvailable = true;
    load.path = L"C:\\Games\\\x661F\x57DF\\config.xml";
    std::vector<std::wstring> texts;
    for (const File file :
         {File::Missing, File::Locked, File::Unreadable, File::TooLarge, File::Read}) {
        load.file = file;
        load.systemError = file == File::Unreadable ? ERROR_ACCESS_DENIED : 0;
        load.size = file == File::TooLarge ? (uint64_t{1} << 32) + 1 : 0;
        const std::wstring text = ConfigNoticeText(load);
        SCOPED_TRACE(winlib::ToNarrow(text.data(), text.size(), CP_UTF8));
        // 配置文件无法使用
        EXPECT_EQ(0u, text.find(L"\x914D\x7F6E\x6587\x4EF6\x65E0\x6CD5\x4F7F\x7528"));
        EXPECT_NE(std::wstring::npos, text.find(load.path));
        for (const std::wstring& other : texts) EXPECT_NE(other, text);
        texts.push_back(text);
    }
    EXPECT_NE(std::wstring::npos, texts[3].find(L"4294967297")) << "the size, in 64 bits";
    EXPECT_NE(std::wstring::npos, texts[3].find(L"4194304")) << "and the limit";
    wchar_t denied[256] = L"";
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     ERROR_ACCESS_DENIED, 0, denied, 256, nullptr);
    std::wstring words(denied);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                              words.back() == L' ' || words.back() == L'.'))
        words.pop_back();
    ASSERT_FALSE(words.empty());
    EXPECT_NE(std::wstring::npos, texts[2].find(words + L" (\x9519\x8BEF\x4EE3\x7801 5)"));
    load.parserAvailable = false;
    EXPECT_EQ(texts.end(), std::find(texts.begin(), texts.end(), ConfigNoticeText(load)));
}

}  // namespace
