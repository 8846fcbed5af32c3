// The window layer as the player meets it in the login and game windows, with the real
// browser control: keys aimed at the page reach the page's engine (a stand-in in-place active
// object, named to the control's frame as the engine names itself) after the windows' own
// key rules and before the dialog's navigation; the game window's icon; and the end of a game
// window whose object ends first.
#include <windows.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "GdiplusEnvironment.h"

#include <memory>
#include <string>
#include <vector>

#include "BrowserEvents.h"
#include "GameRun.h"
#include "ImportHook.h"
#include "RefreshSpy.h"
#include "ScriptHost.h"
#include "StandInControl.h"
#include "app/ConfigStore.h"
#include "game/EnterGameDlg.h"
#include "login/MainDlg.h"
#include "res/resource.h"
#include "winlib/Handles.h"

namespace {

using gamerun::RunModal;
using gamerun::SampleSkin;
using gamerun::Settle;
using standin::Key;
using standin::Keys;

// The browser control's own window inside its host.
HWND ControlWindow(const SimpleBrowser& browser) {
    return ::GetDlgItem(browser.m_hWnd, SimpleBrowser::kControlId);
}

// One key message as the keyboard gives it, handled before the next.
void Press(HWND to, UINT message, WPARAM key) {
    ::PostMessageA(to, message, key,
                   message == WM_KEYUP || message == WM_SYSKEYUP ? 0xC0000001 : 1);
    Settle(40);
}

void ExpectOffered(const standin::ActiveObject& active, const std::vector<Key>& expected) {
    ASSERT_EQ(active.offered.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(active.offered[i] == expected[i])
            << i << ": offered " << active.offered[i].message << "/" << active.offered[i].key
            << ", expected " << expected[i].message << "/" << expected[i].key;
}

// What a page's engine takes: Tab and Shift+Tab between fields, Enter to submit, and copy,
// paste, cut, select all and undo in a text field (the keys with Ctrl held).
std::vector<Key> PageKeys() {
    return Keys(WM_KEYDOWN, {VK_TAB, VK_RETURN, 'C', 'V', 'X', 'A', 'Z'});
}

// The player's presses of those keys.
std::vector<Key> PressesOfPageKeys() {
    return {
        {WM_KEYDOWN, VK_TAB},    {WM_KEYUP, VK_TAB},    {WM_KEYDOWN, VK_SHIFT},
        {WM_KEYDOWN, VK_TAB},    {WM_KEYUP, VK_TAB},    {WM_KEYUP, VK_SHIFT},
        {WM_KEYDOWN, VK_RETURN}, {WM_KEYUP, VK_RETURN}, {WM_KEYDOWN, VK_CONTROL},
        {WM_KEYDOWN, 'C'},       {WM_KEYDOWN, 'V'},     {WM_KEYDOWN, 'X'},
        {WM_KEYDOWN, 'A'},       {WM_KEYDOWN, 'Z'},     {WM_KEYUP, VK_CONTROL},
    };
}

// The windows whose tray icon the program removed, while a watch lives.
using NotifyIconFn = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
NotifyIconFn g_realNotifyIcon = nullptr;
std::vector<HWND> g_trayRemovals;
BOOL WINAPI WatchedNotifyIcon(DWORD action, PNOTIFYICONDATAW record) {
    if (action == NIM_DELETE && record && record->uID == CEnterGameDlg::TRAY_ICON_ID)
        g_trayRemovals.push_back(record->hWnd);
    return g_realNotifyIcon(action, record);
}

class GameWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(skin.Ok());
        game.SetStartPage("about:blank");
    }

    TestComApartment com;
    SampleSkin skin;
    CEnterGameDlg game;
};

// F5, the Esc filter and the right button come first; then the page's engine sees every key
// aimed at it, and what it takes reaches neither the page's window nor the dialog.
TEST_F(GameWindow, PageKeysReachThePageAfterTheWindowsOwnRules) {
    standin::ActiveObject* active = nullptr;
    std::vector<Key> expected;
    RunModal(game, [&] {
        active = standin::NameActiveObject(game.Browser().GetBrowser());
        ASSERT_NE(active, nullptr);
        // Under Wine even about:blank fails and the error page takes its place, where F5 would
        // retry instead of reloading: the page arrives, as the engine reports it.
        gamerun::PumpUntil([&] { return game.Browser().ErrorPages().Showing(); }, 3000);
        Settle(300);
        testevents::PageShown(game.Browser(), L"about:blank");
        RefreshSpy reloads(game.Browser().GetBrowser());
        ASSERT_TRUE(reloads.Watching());
        standin::Field field(ControlWindow(game.Browser()));
        ASSERT_TRUE(field.Handle());
        ::SetFocus(field.Handle());
        active->Take(PageKeys());

        Press(field.Handle(), WM_KEYDOWN, VK_F5);
        Press(field.Handle(), WM_KEYUP, VK_F5);
        Press(field.Handle(), WM_KEYDOWN, VK_ESCAPE);
        Press(field.Handle(), WM_CHAR, VK_ESCAPE);
        Press(field.Handle(), WM_KEYUP, VK_ESCAPE);
        Press(field.Handle(), WM_RBUTTONDOWN, MK_RBUTTON);
        Press(field.Handle(), WM_RBUTTONUP, 0);
        Press(field.Handle(), WM_KEYDOWN, 'B');
        Press(field.Handle(), WM_KEYUP, 'B');
        for (const Key& k : PressesOfPageKeys()) Press(field.Handle(), k.message, k.key);

        EXPECT_EQ(RefreshSpy::Count(), 1) << "F5 reloads";
        expected = {{WM_KEYUP, VK_F5}, {WM_KEYDOWN, 'B'}, {WM_CHAR, 'b'}, {WM_KEYUP, 'B'}};
        for (const Key& k : PressesOfPageKeys()) expected.push_back(k);
        EXPECT_TRUE(field.Received(WM_KEYDOWN, 'B')) << "a key the page leaves goes on";
        EXPECT_TRUE(field.Received(WM_CHAR, 'b'));
        for (UINT message : {WM_KEYDOWN, WM_CHAR, WM_KEYUP})
            EXPECT_FALSE(field.Received(message, VK_ESCAPE)) << message;
        for (const Key& k : PageKeys())
            EXPECT_FALSE(field.Received(k.message, k.key)) << "taken key " << k.key;
        EXPECT_EQ(::GetFocus(), field.Handle()) << "Tab taken by the page moves no dialog focus";
        EXPECT_TRUE(game.IsWindowVisible()) << "neither Esc nor Enter ended the window";
    });
    ASSERT_NE(active, nullptr);
    ExpectOffered(*active, expected);
    active->Release();
}

TEST_F(GameWindow, TaskbarButtonShowsTheGameIcon) {
    HICON big = nullptr;
    HICON small = nullptr;
    RunModal(game, [&] {
        big = reinterpret_cast<HICON>(game.SendMessage(WM_GETICON, ICON_BIG));
        small = reinterpret_cast<HICON>(game.SendMessage(WM_GETICON, ICON_SMALL));
    });
    ASSERT_NE(game.WindowIcon().Get(), nullptr) << "data\\main.ico of the sample skin";
    EXPECT_EQ(big, game.WindowIcon().Get());
    EXPECT_EQ(small, game.WindowIcon().Get());
}

// Its own handlers see the window go even when the object ends first: the tray icon goes.
TEST(GameWindowEnd, AnObjectEndingFirstStillRemovesTheTrayIcon) {
    TestComApartment com;
    SampleSkin skin;
    ASSERT_TRUE(skin.Ok());
    testhook::ImportHook<NotifyIconFn> watch("shell32.dll", "Shell_NotifyIconW",
                                             &WatchedNotifyIcon);
    ASSERT_TRUE(watch.Installed());
    g_realNotifyIcon = watch.Original();
    g_trayRemovals.clear();
    auto game = std::make_unique<CEnterGameDlg>();
    game->SetStartPage("about:blank");
    ASSERT_TRUE(game->Create());
    const HWND window = game->m_hWnd;
    game->MinimizeToTray();
    Settle(100);
    game.reset();
    EXPECT_FALSE(::IsWindow(window));
    ASSERT_EQ(g_trayRemovals.size(), 1u) << "the window's own WM_DESTROY handler ran";
    EXPECT_EQ(g_trayRemovals[0], window);
}

// The login window: the page's engine sees the keys aimed at it first; a Tab it leaves goes on to
// the buttons, and what else it leaves to the dialog; outside the page Enter presses the focused
// button and Escape ends the frame.
TEST(LoginWindow, PageKeysReachThePageBeforeTheDialog) {
    TestComApartment com;
    SampleSkin skin;
    ASSERT_TRUE(skin.Ok());
    skin.Set("login_url", "about:blank");
    CMainDlg login;
    standin::ActiveObject* active = nullptr;
    std::vector<Key> expected;
    bool minimisedByEnter = false;
    const gamerun::ModalRun run = RunModal(login, [&] {
        auto* browser = dynamic_cast<SimpleBrowser*>(
            CWnd::FromHandlePermanent(login.GetDlgItem(IDC_LOGIN_BROWSER)));
        ASSERT_NE(browser, nullptr);
        active = standin::NameActiveObject(browser->GetBrowser());
        ASSERT_NE(active, nullptr);
        auto field = std::make_unique<standin::Field>(ControlWindow(*browser));
        ASSERT_TRUE(field->Handle());
        ::SetFocus(field->Handle());
        active->Take(PageKeys());

        for (const Key& k : PressesOfPageKeys()) Press(field->Handle(), k.message, k.key);
        expected = PressesOfPageKeys();
        for (const Key& k : PageKeys())
            EXPECT_FALSE(field->Received(k.message, k.key)) << "taken key " << k.key;
        EXPECT_EQ(::GetFocus(), field->Handle()) << "Tab taken by the page moves no dialog focus";
        EXPECT_TRUE(login.IsWindowVisible()) << "Enter in the page does not touch the frame";

        // A Tab the page leaves moves the focus on, out of the page, to the first button from the
        // left.
        active->takes.clear();
        Press(field->Handle(), WM_KEYDOWN, VK_TAB);
        expected.push_back(Key{WM_KEYDOWN, VK_TAB});
        const HWND button = ::GetFocus();
        EXPECT_EQ(button, login.GetDlgItem(IDC_LOGIN_MINIMIZE));

        // Outside the page nothing is offered to it; Enter presses the button, which minimises
        // the frame rather than ending it; Escape ends the frame.
        Press(button, WM_KEYDOWN, VK_RETURN);
        Press(button, WM_KEYUP, VK_RETURN);
        minimisedByEnter = login.Background()->IsIconic() != FALSE;
        login.Background()->ShowWindow(SW_RESTORE);
        Settle(100);
        field.reset();
        Press(button, WM_KEYDOWN, VK_ESCAPE);
    });
    EXPECT_FALSE(run.closedByTest) << "Escape outside the page ends the frame";
    EXPECT_TRUE(minimisedByEnter);
    ASSERT_NE(active, nullptr);
    ExpectOffered(*active, expected);
    active->Release();
}

}  // namespace
