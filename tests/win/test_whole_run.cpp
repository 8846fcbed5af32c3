// A player's whole run in one process: start-up with the sample skin, the login page asking
// for the game window through its external object as page script does, the game window on
// the address it gave, and the end of the launcher when the game window is closed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrowserEvents.h"
#include "GameRun.h"
#include "ScriptHost.h"
#include "app/MainApp.h"
#include "browser/PageCommands.h"
#include "browser/SimpleBrowser.h"
#include "game/EnterGameDlg.h"
#include "login/MainDlg.h"
#include "res/resource.h"

namespace {

using gamerun::BoxAnswers;
using gamerun::GameWindows;
using gamerun::Later;
using gamerun::ProgramWindows;
using gamerun::PumpUntil;

class RecordingApp : public CMainApp {
  public:
    int ExitInstance() override {
        ++exits;
        windowsAtExit = ProgramWindows();
        return CMainApp::ExitInstance();
    }
    int exits = 0;
    int windowsAtExit = -1;
};

// What the run saw, step by step.
struct Seen {
    bool loginShown = false;
    bool backgroundHiddenDuringGame = false;
    bool loginWindowStillShown = false;
    bool gameIsMainWindow = false;
    std::string gameUrl;
    std::string browserStartUrl;
    size_t gameWindowsAfterSecondAsk = 0;
    std::wstring closeQuestionCaption;
    bool gameGoneWhenCallReturned = false;
    std::wstring callResult;
    // The page asks once more after the game window closed, before the quit request is handled.
    std::wstring lateCallResult;
    DWORD lateCallMs = 0;
    bool backgroundShownAfterLateCall = true;
};

// Counts the times a game window of this thread is shown, whoever shows it.
class GameWindowShows {
  public:
    GameWindowShows() {
        s_shows = 0;
        m_hook = ::SetWindowsHookExA(WH_CALLWNDPROC, &Watch, nullptr, ::GetCurrentThreadId());
    }
    ~GameWindowShows() { ::UnhookWindowsHookEx(m_hook); }
    GameWindowShows(const GameWindowShows&) = delete;
    GameWindowShows& operator=(const GameWindowShows&) = delete;
    static int Count() { return s_shows; }

  private:
    static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_WINDOWPOSCHANGED &&
            (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_SHOWWINDOW) &&
            dynamic_cast<CEnterGameDlg*>(CWnd::FromHandlePermanent(call->hwnd)))
            ++s_shows;
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline int s_shows = 0;
    HHOOK m_hook = nullptr;
};

TEST(WholeRun, LoginPageOpensTheGameWindowAndClosingItEndsTheLauncher) {
    gamerun::SampleSkin skin;
    ASSERT_TRUE(skin.Ok());
    // The sample skin trusts its sample server, where its pages live.
    const wchar_t kStart[] = L"http://127.0.0.1:8765/game/start.html?user=p1&key=a%20b";
    Seen seen;
    RecordingApp app;

    Later inLogin(
        [&] {
            auto* login = dynamic_cast<CMainDlg*>(app.m_pMainWnd);
            return login && login->Background() && login->Background()->IsWindowVisible();
        },
        [&] {
            auto* login = dynamic_cast<CMainDlg*>(app.m_pMainWnd);
            seen.loginShown = login->IsWindowVisible() != FALSE;
            auto* host = dynamic_cast<SimpleBrowser*>(
                CWnd::FromHandlePermanent(login->GetDlgItem(IDC_LOGIN_BROWSER)));
            ASSERT_NE(nullptr, host);
            // The login page is shown; no page ever loads under Wine.
            testevents::PageShown(*host, L"http://127.0.0.1:8765/login.html");
            TestScriptHost page(host->GetUIHandler()->External());
            ASSERT_TRUE(page.Ready());

            Later inGame(
                [] { return GameWindows().size() == 1 && GameWindows()[0]->IsWindowVisible(); },
                [&] {
                    CEnterGameDlg* game = GameWindows()[0];
                    seen.backgroundHiddenDuringGame = !login->Background()->IsWindowVisible();
                    seen.loginWindowStillShown = login->IsWindowVisible() != FALSE;
                    seen.gameIsMainWindow = app.m_pMainWnd == game;
                    seen.gameUrl = game->StartPage().str();
                    seen.browserStartUrl = game->Browser().GetStartUrl().str();
                    // The login page asks again while the game runs.
                    page.EvalText(L"external.show_game('http://127.0.0.1:8765/again.html')");
                    seen.gameWindowsAfterSecondAsk = GameWindows().size();
                    // The player closes the game window and confirms.
                    BoxAnswers answers({IDOK});
                    gamerun::ClickOn(game->GetDlgItem(IDC_GAME_CLOSE));
                    PumpUntil([&] { return !answers.Seen().empty(); }, 3000);
                    if (!answers.Seen().empty())
                        seen.closeQuestionCaption = answers.Seen()[0].caption;
                });
            seen.callResult = page.EvalText(std::wstring(L"external.show_game('") + kStart + L"')");
            seen.gameGoneWhenCallReturned = inGame.Ran() && GameWindows().empty();
            // The quit request of the game window's end waits in the queue meanwhile.
            const DWORD before = ::GetTickCount();
            seen.lateCallResult =
                page.EvalText(L"external.show_game('http://127.0.0.1:1/late.html')");
            seen.lateCallMs = ::GetTickCount() - before;
            seen.backgroundShownAfterLateCall = login->Background()->IsWindowVisible() != FALSE;
        });

    GameWindowShows shows;
    const int code = winlib::AppMain(::GetModuleHandleA(nullptr));

    EXPECT_TRUE(inLogin.Ran());
    EXPECT_TRUE(seen.loginShown);
    EXPECT_TRUE(seen.backgroundHiddenDuringGame);
    EXPECT_TRUE(seen.loginWindowStillShown);
    EXPECT_TRUE(seen.gameIsMainWindow);
    EXPECT_EQ("http://127.0.0.1:8765/game/start.html?user=p1&key=a%20b", seen.gameUrl);
    EXPECT_EQ(seen.gameUrl, seen.browserStartUrl);
    EXPECT_EQ(1u, seen.gameWindowsAfterSecondAsk);
    EXPECT_EQ(L"\x63D0\x793A", seen.closeQuestionCaption);
    EXPECT_EQ(L"undefined", seen.callResult);
    EXPECT_TRUE(seen.gameGoneWhenCallReturned);
    // A late "show_game" shows no game window and no login frame: the launcher is ending.
    EXPECT_EQ(L"undefined", seen.lateCallResult);
    EXPECT_LT(seen.lateCallMs, 3000u);
    EXPECT_FALSE(seen.backgroundShownAfterLateCall);
    EXPECT_EQ(1, GameWindowShows::Count());
    // The quit request of the game window's end ended the login frame too.
    EXPECT_EQ(0, code);
    EXPECT_EQ(1, app.exits);
    EXPECT_EQ(0, app.windowsAtExit);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

}  // namespace
