// The game window in the player's hands, run modally with the sample skin: its buttons
// clicked with real X input, its confirmations answered both ways, the tray icon and its
// menu, the F4 hot key, and the keys and clicks that the window filters for its children.
#include <windows.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include "GdiplusEnvironment.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Accessible.h"
#include "GameRun.h"
#include "ImportHook.h"
#include "PixelCapture.h"
#include "NavigateSpy.h"
#include "RefreshSpy.h"
#include "ScriptHost.h"
#include "SkinTexts.h"
#include "StandIns.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "game/EnterGameDlg.h"
#include "game/portable/GameLayout.h"
#include "res/resource.h"

namespace {

using gamerun::BoxAnswers;
using gamerun::ClickOn;
using gamerun::PumpUntil;
using gamerun::RunModal;
using gamerun::SampleSkin;
using gamerun::Settle;

// Whether the tray holds the game window's icon: a change of nothing succeeds only for an icon
// that is there.
bool TrayHasIcon(HWND window) {
    NOTIFYICONDATAW probe{};
    probe.cbSize = sizeof(probe);
    probe.hWnd = window;
    probe.uID = CEnterGameDlg::TRAY_ICON_ID;
    probe.uFlags = 0;
    return ::Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

// What the game window gives the shell for its tray icon, call by call, read from the calls
// themselves; the shell's notifications are then sent the way the record added asks for.
class TrayCalls {
  public:
    struct Call {
        DWORD message;
        DWORD size;
        HWND window;
        UINT id;
        UINT flags;
        UINT callbackMessage;
        std::vector<COLORREF> icon;  // as it draws, while the call runs
        std::wstring tip;
        BOOL accepted;
    };

    TrayCalls() : m_hook("shell32.dll", "Shell_NotifyIconW", &Record) { s_current = this; }
    ~TrayCalls() { s_current = nullptr; }
    TrayCalls(const TrayCalls&) = delete;
    TrayCalls& operator=(const TrayCalls&) = delete;

    bool Watching() const { return m_hook.Installed(); }
    std::vector<Call> Of(DWORD message) const {
        std::vector<Call> found;
        for (const Call& call : m_calls)
            if (call.message == message) found.push_back(call);
        return found;
    }
    // A mouse action on the icon of the last record added, as the shell reports it.
    void Notify(UINT mouseMessage) const {
        const std::vector<Call> adds = Of(NIM_ADD);
        ASSERT_FALSE(adds.empty()) << "no icon was added";
        ::PostMessageA(adds.back().window, adds.back().callbackMessage, adds.back().id,
                       mouseMessage);
        Settle(100);
    }

  private:
    static BOOL WINAPI Record(DWORD message, PNOTIFYICONDATAW data) {
        TrayCalls* self = s_current;
        const BOOL accepted = self->m_hook.Original()(message, data);
        if (data) {
            self->m_calls.push_back(Call{
                message, data->cbSize, data->hWnd, data->uID, data->uFlags, data->uCallbackMessage,
                testpx::IconPixels(data->hIcon, 32), data->szTip, accepted});
        }
        return accepted;
    }

    static inline TrayCalls* s_current = nullptr;
    testhook::ImportHook<decltype(&::Shell_NotifyIconW)> m_hook;
    std::vector<Call> m_calls;
};

// The record MinimizeToTray gives the shell: the window's icon from "data\main.ico" with the
// tip "Tavilo网络", reported back to the window with WM_TRAY_NOTIFY.
void ExpectTheGameWindowsIcon(const TrayCalls::Call& add, HWND window) {
    EXPECT_EQ(static_cast<DWORD>(NIM_ADD), add.message);
    EXPECT_EQ(sizeof(NOTIFYICONDATAW), add.size);
    EXPECT_EQ(window, add.window);
    EXPECT_EQ(1000101u, add.id);
    EXPECT_EQ(static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP), add.flags);
    EXPECT_EQ(static_cast<UINT>(WM_USER + 1001), add.callbackMessage);
    EXPECT_EQ(L"Tavilo\x7F51\x7EDC", add.tip);
    HICON file = static_cast<HICON>(
        ::LoadImageA(nullptr, "data\\main.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    EXPECT_EQ("", testpx::IconDifference(testpx::IconPixels(file, 32), add.icon))
        << "the icon of data\\main.ico";
    if (file) ::DestroyIcon(file);
    EXPECT_TRUE(add.accepted) << "the shell took it";
}

// A tray message about another icon of the window.
void PostOtherIcon(CEnterGameDlg& game, UINT mouseMessage) {
    game.PostMessage(CEnterGameDlg::WM_TRAY_NOTIFY, CEnterGameDlg::TRAY_ICON_ID + 1, mouseMessage);
    Settle(100);
}

void PostHotKey(CEnterGameDlg& game) {
    game.PostMessage(WM_HOTKEY, CEnterGameDlg::HOTKEY_ID, MAKELPARAM(0, VK_F4));
    Settle(100);
}

// What a window received, as its procedure saw it: a text field on the page, for instance.
class RecordingField : public CWnd {
  public:
    struct Got {
        UINT message;
        WPARAM wParam;
    };
    std::vector<Got> got;

    bool Create(CWnd& parent, int id) {
        HWND field =
            ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 40, 60, 200, 24,
                              parent.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              ::GetModuleHandleA(nullptr), nullptr);
        return field && SubclassWindow(field);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const bool input = (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
                           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
                           message == WM_TIMER || message == WM_APP;
        if (input) got.push_back(Got{message, wParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
    bool Received(UINT message, WPARAM wParam) const {
        for (const Got& g : got)
            if (g.message == message && g.wParam == wParam) return true;
        return false;
    }
};

// A stand-in for what the system opens for a shortcut address: the test client program,
// copied under one name per button into a folder of its own; each records its command line.
class Shortcuts {
  public:
    Shortcuts() {
        char self[MAX_PATH] = "";
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string folder(self);
        folder.resize(folder.find_last_of('\\'));
        m_client = folder + "\\stand_in_client.exe";
        char temp[MAX_PATH] = "";
        ::GetTempPathA(MAX_PATH, temp);
        m_folder = std::string(temp) + "game-shortcuts-" + std::to_string(::GetCurrentProcessId());
        ::CreateDirectoryA(m_folder.c_str(), nullptr);
        ::DeleteFileA(Record().c_str());
    }
    ~Shortcuts() {
        for (const char* name : {"pay", "web", "service", "forum"})
            ::DeleteFileA(Program(name).c_str());
        ::DeleteFileA(Record().c_str());
        ::RemoveDirectoryA(m_folder.c_str());
    }
    bool Ready() {
        for (const char* name : {"pay", "web", "service", "forum"})
            if (!::CopyFileA(m_client.c_str(), Program(name).c_str(), FALSE)) return false;
        return true;
    }
    std::string Program(const char* name) const { return m_folder + "\\" + name + ".exe"; }
    std::string Record() const { return m_folder + "\\calls.txt"; }
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::ifstream in(Record());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

  private:
    std::string m_client;
    std::string m_folder;
};

class GameWindow : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(skin.Ok()); }

    HWND Button(int id) const { return game.GetDlgItem(id); }
    CxSkinButton& SkinButton(int id) const {
        return *dynamic_cast<CxSkinButton*>(CWnd::FromHandlePermanent(Button(id)));
    }

    TestComApartment com;
    SampleSkin skin;
    CEnterGameDlg game;
};

// Web addresses go to the player's browser; a program, a file or a bare name configured in their
// place is never handed to the shell, which would run or open it.
TEST_F(GameWindow, ShortcutButtonsOpenOnlyWebAddressesInThePlayersBrowser) {
    standin::WebBrowser web;
    ASSERT_TRUE(web.Ready());
    Shortcuts programs;
    ASSERT_TRUE(programs.Ready()) << "stand_in_client.exe beside this program (built with it)";
    skin.Set("game_paybtn_url", "https://pay.example/buy?item=1");
    skin.Set("game_webbtn_url", "http://www.example/");
    skin.Set("game_servicebtn_url", programs.Program("service"));
    skin.Set("game_forumbtn_url", "file:///" + programs.Program("forum"));
    RunModal(game, [&] {
        for (int id : {IDC_GAME_PAY, IDC_GAME_WEB}) {
            const size_t before = web.Addresses().size();
            ASSERT_TRUE(ClickOn(Button(id)));
            EXPECT_TRUE(PumpUntil([&] { return web.Addresses().size() > before; }, 5000));
        }
        for (int id : {IDC_GAME_SERVICE, IDC_GAME_FORUM}) ASSERT_TRUE(ClickOn(Button(id)));
        PumpUntil([&] { return !programs.Calls().empty(); }, 2000);
    });
    EXPECT_EQ((std::vector<std::string>{"https://pay.example/buy?item=1", "http://www.example/"}),
              web.Addresses());
    EXPECT_TRUE(programs.Calls().empty()) << programs.Calls().front();
}

TEST_F(GameWindow, RefreshButtonAndF5ReloadThePage) {
    RunModal(game, [&] {
        RefreshSpy reloads(game.Browser().GetBrowser());
        ASSERT_TRUE(reloads.Watching());
        ASSERT_TRUE(ClickOn(Button(IDC_GAME_REFRESH)));
        EXPECT_EQ(1, RefreshSpy::Count());

        // F5 in the page: reloads, and the page never sees the key going down.
        RecordingField field;
        ASSERT_TRUE(field.Create(game, 5000));
        field.PostMessage(WM_KEYDOWN, VK_F5, 0x003F0001);
        field.PostMessage(WM_KEYUP, VK_F5, 0xC03F0001);
        Settle();
        EXPECT_EQ(2, RefreshSpy::Count());
        EXPECT_FALSE(field.Received(WM_KEYDOWN, VK_F5));
        EXPECT_TRUE(field.Received(WM_KEYUP, VK_F5));
        field.DestroyWindow();
    });
}

// Under Wine the game page (trusted by the sample skin) really fails, and the error page takes its
// place: then the refresh button and F5 go to the page that failed, instead of reloading the error
// page.
TEST_F(GameWindow, OnTheErrorPageRefreshButtonAndF5RetryTheFailedAddress) {
    game.SetStartPage("http://127.0.0.1:8765/game.html?server=1");
    RunModal(game, [&] {
        ASSERT_TRUE(PumpUntil([&] { return game.Browser().ErrorPages().Showing(); }, 5000));
        Settle(300);
        RefreshSpy reloads(game.Browser().GetBrowser());
        NavigateSpy retries(game.Browser().GetBrowser());
        ASSERT_TRUE(ClickOn(Button(IDC_GAME_REFRESH)));
        RecordingField field;
        ASSERT_TRUE(field.Create(game, 5000));
        field.PostMessage(WM_KEYDOWN, VK_F5, 0x003F0001);
        Settle();
        field.DestroyWindow();
        EXPECT_EQ(0, RefreshSpy::Count());
        ASSERT_EQ(2u, NavigateSpy::Calls().size());
        for (const NavigateSpy::Call& retry : NavigateSpy::Calls())
            EXPECT_EQ(L"http://127.0.0.1:8765/game.html?server=1", retry.url);
    });
}

TEST_F(GameWindow, KeysAndClicksInThePage) {
    RunModal(game, [&] {
        RecordingField field;
        ASSERT_TRUE(field.Create(game, 5000));
        ::SetFocus(field);
        struct Posted {
            UINT message;
            WPARAM wParam;
            DWORD lParam;  // the 32 bits a key message carries, on every architecture
        } posted[] = {
            {WM_KEYDOWN, VK_ESCAPE, 0x00010001},
            {WM_CHAR, VK_ESCAPE, 0x00010001},
            {WM_KEYUP, VK_ESCAPE, 0xC0010001},
            {WM_KEYDOWN, 'A', 0x001E0001},
            {WM_KEYUP, 'A', 0xC01E0001},
            {WM_KEYDOWN, VK_TAB, 0x000F0001},
            {WM_KEYDOWN, VK_RETURN, 0x001C0001},
            {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5)},
            {WM_RBUTTONUP, 0, MAKELPARAM(5, 5)},
            // A parameter that happens to be 27 outside key messages.
            {WM_APP, 27, 0},
        };
        for (const Posted& p : posted) field.PostMessage(p.message, p.wParam, p.lParam);
        ::SetTimer(field, 27, 10, nullptr);
        Settle(300);
        ::KillTimer(field, 27);

        for (UINT message : {WM_KEYDOWN, WM_CHAR, WM_KEYUP})
            EXPECT_FALSE(field.Received(message, VK_ESCAPE)) << message;
        EXPECT_TRUE(field.Received(WM_KEYDOWN, 'A'));
        EXPECT_TRUE(field.Received(WM_CHAR, 'a'));  // translated as usual
        EXPECT_TRUE(field.Received(WM_KEYUP, 'A'));
        // Tab and Enter reach the field, not the dialog's navigation.
        EXPECT_TRUE(field.Received(WM_KEYDOWN, VK_TAB));
        EXPECT_TRUE(field.Received(WM_KEYDOWN, VK_RETURN));
        EXPECT_EQ(field.m_hWnd, ::GetFocus());
        // The right button arrives as the left one.
        EXPECT_TRUE(field.Received(WM_LBUTTONDOWN, MK_RBUTTON));
        EXPECT_TRUE(field.Received(WM_LBUTTONUP, 0));
        EXPECT_FALSE(field.Received(WM_RBUTTONDOWN, MK_RBUTTON));
        EXPECT_TRUE(field.Received(WM_APP, 27));
        EXPECT_TRUE(field.Received(WM_TIMER, 27));
        EXPECT_TRUE(game.IsWindowVisible());  // neither Esc nor Enter ended the dialog
        field.DestroyWindow();
    });
}

TEST_F(GameWindow, RightClickOnAButtonActsAsALeftClick) {
    RunModal(game, [&] {
        ASSERT_TRUE(ClickOn(Button(IDC_GAME_MINI), 3));
        EXPECT_TRUE(PumpUntil([&] { return game.IsIconic() != FALSE; }, 2000));
        game.ShowWindow(SW_RESTORE);
    });
}

// What a screen reader reads: each button's tool tip as the tip holds it, or the spare name of
// one whose tip is empty, and the window's title, which follows the page's set_name.
TEST_F(GameWindow, ButtonsAndWindowAreNamedThroughTheAccessibilityInterface) {
    skin.Set("game_title", "Star Legend");
    skin.Set("game_paybtn_tips", "Top up & pay");
    skin.Set("game_cachebtn_tips", "");
    skin.Set("game_cachebtn_name", "Clear the cache");
    skin.Set("game_webbtn_name", "Spare");  // its tip comes first
    RunModal(game, [&] {
        EXPECT_EQ(accessible::NameOf(game), L"Star Legend");
        for (const gamewindow::ButtonRole& role : gamewindow::kSkinOrder) {
            SCOPED_TRACE(role.role);
            CxSkinButton& button = SkinButton(role.id);
            const CString tip = button.Tip().GetText(&button);
            const std::wstring name = accessible::NameOf(button);
            if (role.id == IDC_GAME_CACHE) {
                EXPECT_TRUE(tip.IsEmpty());
                EXPECT_EQ(name, L"Clear the cache");
                continue;
            }
            EXPECT_FALSE(tip.IsEmpty());
            EXPECT_EQ(name, accessible::Wide(tip.str()));
        }
        EXPECT_EQ(accessible::NameOf(Button(IDC_GAME_PAY)), L"Top up & pay");
        game.SetName("Chapter 2");
        EXPECT_EQ(accessible::NameOf(game), L"Chapter 2");
    });
}

// The colour of pixel (x, y) of a bitmap file, and of a window on the screen.
COLORREF ImagePixel(const std::string& path, int x, int y) {
    HBITMAP image = static_cast<HBITMAP>(::LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                                      LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!image) return CLR_INVALID;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, image);
    const COLORREF c = ::GetPixel(dc, x, y);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(image);
    return c;
}
bool Shows(HWND button, const std::string& image) {
    ::UpdateWindow(button);
    HDC dc = ::GetDC(button);
    bool same = true;
    for (POINT p : {POINT{2, 2}, POINT{14, 12}})
        same = same && ::GetPixel(dc, p.x, p.y) == ImagePixel("data\\" + image, p.x, p.y);
    ::ReleaseDC(button, dc);
    return same;
}

// Real keys. In the page Tab stays the page's. Outside it, Tab and Shift+Tab go round the ten
// buttons from left to right as the skin places them, each showing its focus face (the hover
// face, or the one of its key) while it has the focus; Space and Enter press the focused one.
TEST_F(GameWindow, TabGoesRoundTheButtonsFromLeftToRightAndSpaceAndEnterPressThem) {
    skin.Set("game_title", "StarLegend");
    skin.Set("game_closebtn_focus", "game_close_down.bmp");
    const std::vector<int> leftToRight = {
        IDC_GAME_PAY,     IDC_GAME_WEB,  IDC_GAME_FORUM, IDC_GAME_SERVICE, IDC_GAME_CACHE,
        IDC_GAME_REFRESH, IDC_GAME_TRAY, IDC_GAME_MINI,  IDC_GAME_WIN,     IDC_GAME_CLOSE};
    const auto press = [](const char* key) {
        const bool sent = gamerun::Xdotool(std::string("key ") + key);
        Settle(100);
        return sent;
    };
    const auto focused = [] { return ::GetDlgCtrlID(::GetFocus()); };
    RunModal(game, [&] {
        // X sends the keys to the window that has its focus; no hover face may show.
        ASSERT_TRUE(gamerun::Xdotool("mousemove 5 5"));
        ASSERT_TRUE(
            gamerun::Xdotool("search --onlyvisible --name ^StarLegend$ windowfocus --sync %1"));
        Settle(200);
        HWND page = ::GetDlgItem(game.Browser(), SimpleBrowser::kControlId);
        ASSERT_NE(page, nullptr);
        ::SetFocus(page);
        ASSERT_TRUE(press("Tab"));
        EXPECT_TRUE(::GetFocus() == page || ::IsChild(page, ::GetFocus())) << "the page's Tab";

        ::SetFocus(game);
        std::vector<int> met;
        for (size_t i = 0; i <= leftToRight.size(); ++i) {
            ASSERT_TRUE(press("Tab"));
            met.push_back(focused());
        }
        std::vector<int> round = leftToRight;
        round.push_back(leftToRight[0]);
        EXPECT_EQ(met, round);
        ASSERT_TRUE(press("shift+Tab"));
        EXPECT_EQ(focused(), IDC_GAME_CLOSE);
        EXPECT_TRUE(Shows(Button(IDC_GAME_CLOSE), "game_close_down.bmp")) << "its focus face";
        ASSERT_TRUE(press("shift+Tab"));
        EXPECT_EQ(focused(), IDC_GAME_WIN);
        EXPECT_TRUE(Shows(Button(IDC_GAME_WIN), "game_win_over.bmp")) << "the hover face";
        EXPECT_TRUE(Shows(Button(IDC_GAME_CLOSE), "game_close_normal.bmp"));

        RefreshSpy reloads(game.Browser().GetBrowser());
        ASSERT_TRUE(reloads.Watching());
        for (const char* key : {"shift+Tab", "shift+Tab", "shift+Tab"}) ASSERT_TRUE(press(key));
        ASSERT_EQ(focused(), IDC_GAME_REFRESH);
        ASSERT_TRUE(press("Return"));
        EXPECT_EQ(RefreshSpy::Count(), 1) << "Enter";
        ASSERT_TRUE(press("space"));
        EXPECT_EQ(RefreshSpy::Count(), 2) << "Space";

        for (const char* key : {"Tab", "Tab"}) ASSERT_TRUE(press(key));
        ASSERT_EQ(focused(), IDC_GAME_MINI);
        ASSERT_TRUE(press("Return"));
        EXPECT_TRUE(PumpUntil([&] { return game.IsIconic() != FALSE; }, 2000));
        game.ShowWindow(SW_RESTORE);
        Settle();
    });
}

TEST_F(GameWindow, MinimiseButton) {
    RunModal(game, [&] {
        ASSERT_TRUE(ClickOn(Button(IDC_GAME_MINI)));
        EXPECT_TRUE(PumpUntil([&] { return game.IsIconic() != FALSE; }, 2000));
        game.ShowWindow(SW_RESTORE);
        Settle();
        EXPECT_FALSE(game.IsIconic());
    });
}

struct ConfirmCase {
    const char* what;
    int answer;
};

class CacheButton : public GameWindow, public ::testing::WithParamInterface<ConfirmCase> {};

std::string AddCacheEntry(const char* name) {
    const std::string url = std::string("http://game-cache.invalid/") +
                            std::to_string(::GetCurrentProcessId()) + "/" + name + ".htm";
    char file[MAX_PATH] = "";
    if (!::CreateUrlCacheEntryA(url.c_str(), 0, "htm", file, 0)) return std::string();
    HANDLE out = ::CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return std::string();
    DWORD written = 0;
    ::WriteFile(out, "x", 1, &written, nullptr);
    ::CloseHandle(out);
    FILETIME never{};
    if (!::CommitUrlCacheEntryA(url.c_str(), file, never, never, NORMAL_CACHE_ENTRY, nullptr, 0,
                                "htm", nullptr))
        return std::string();
    return url;
}

bool InCache(const std::string& url) {
    DWORD size = 0;
    return ::GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size) ||
           ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

TEST_P(CacheButton, AsksThenClearsAndSaysSo) {
    const bool confirmed = GetParam().answer == IDOK;
    const std::string url = AddCacheEntry(GetParam().what);
    ASSERT_FALSE(url.empty());
    RunModal(game, [&] {
        BoxAnswers answers({GetParam().answer, IDOK});
        ASSERT_TRUE(ClickOn(Button(IDC_GAME_CACHE)));
        PumpUntil([&] { return answers.Seen().size() >= (confirmed ? 2u : 1u); }, 5000);
        Settle(300);
        ASSERT_EQ(confirmed ? 2u : 1u, answers.Seen().size());
        EXPECT_EQ(L"\x63D0\x793A", answers.Seen()[0].caption);  // 提示
        EXPECT_EQ(L"\x786E\x5B9A\x6E05\x7A7A\x7F13\x5B58\x5417?", answers.Seen()[0].text);
        EXPECT_TRUE(answers.Seen()[0].hasCancel);
        if (confirmed) {
            EXPECT_EQ(L"Done", answers.Seen()[1].caption);
            EXPECT_EQ(L"\x6E05\x7A7A\x5B8C\x6210", answers.Seen()[1].text);  // 清空完成
            EXPECT_FALSE(answers.Seen()[1].hasCancel);
        }
        EXPECT_TRUE(game.IsWindowVisible());
    });
    EXPECT_EQ(!confirmed, InCache(url));
}

INSTANTIATE_TEST_SUITE_P(Answers, CacheButton,
                         ::testing::Values(ConfirmCase{"ok", IDOK},
                                           ConfirmCase{"cancel", IDCANCEL}),
                         [](const ::testing::TestParamInfo<ConfirmCase>& info) {
                             return std::string(info.param.what);
                         });

class CloseButton : public GameWindow, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(CloseButton, AsksTheConfiguredQuestion) {
    const bool confirmed = GetParam().answer == IDOK;
    skin.Set("game_closebtn_callbacktips", "Quit the game now?");
    const gamerun::ModalRun run = RunModal(game, [&] {
        BoxAnswers answers({GetParam().answer});
        ASSERT_TRUE(ClickOn(Button(IDC_GAME_CLOSE)));
        PumpUntil([&] { return !answers.Seen().empty(); }, 3000);
        ASSERT_EQ(1u, answers.Seen().size());
        EXPECT_EQ(L"\x63D0\x793A", answers.Seen()[0].caption);
        EXPECT_EQ(L"Quit the game now?", answers.Seen()[0].text);
        EXPECT_TRUE(answers.Seen()[0].hasCancel);
    });
    EXPECT_EQ(IDCANCEL, run.result);
    EXPECT_EQ(!confirmed, run.closedByTest);
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseButton,
                         ::testing::Values(ConfirmCase{"ok", IDOK},
                                           ConfirmCase{"cancel", IDCANCEL}),
                         [](const ::testing::TestParamInfo<ConfirmCase>& info) {
                             return std::string(info.param.what);
                         });

// A small shown window of the test's own: a second window that can hold a hot key, and one
// that keeps the X focus while the game window is hidden.
class OtherWindow {
  public:
    OtherWindow() {
        const char* cls = CWnd::RegisterWndClass(0);
        m_wnd.CreateEx(WS_EX_TOOLWINDOW, cls, "other", WS_POPUP, RECT{0, 0, 24, 24}, nullptr, 0);
        m_wnd.ShowWindow(SW_SHOWNOACTIVATE);
    }
    HWND Handle() const { return m_wnd.m_hWnd; }
    // F4 can be held by one window only: whether it is free for this one.
    bool CanTakeF4() {
        if (!::RegisterHotKey(m_wnd.m_hWnd, 77, 0, VK_F4)) return false;
        ::UnregisterHotKey(m_wnd.m_hWnd, 77);
        return true;
    }
    // Gives this window the X focus: Wine delivers hot keys only while one of its windows
    // has it.
    bool TakeXFocus() {
        return gamerun::Xdotool("search --onlyvisible --name ^other$ windowfocus %1 sleep 0.3");
    }

  private:
    CWnd m_wnd;
};

TEST_F(GameWindow, CloseFreesTheHotKey) {
    OtherWindow other;
    RunModal(game, [&] {
        // The test command's Wine prefix is its own: nothing else there holds F4.
        ASSERT_FALSE(other.CanTakeF4()) << "the game window holds F4";
        game.SendMessage(WM_CLOSE);
        EXPECT_TRUE(other.CanTakeF4());
    });
    EXPECT_EQ(nullptr, game.m_hWnd);
}

TEST_F(GameWindow, TrayButtonAndDoubleClickRoundTrip) {
    TrayCalls tray;
    ASSERT_TRUE(tray.Watching());
    HWND window = nullptr;
    RunModal(game, [&] {
        window = game.m_hWnd;
        ASSERT_TRUE(ClickOn(Button(IDC_GAME_TRAY)));
        EXPECT_FALSE(game.IsWindowVisible());
        ASSERT_EQ(1u, tray.Of(NIM_ADD).size());
        ExpectTheGameWindowsIcon(tray.Of(NIM_ADD)[0], window);
        EXPECT_TRUE(TrayHasIcon(game));
        EXPECT_FALSE(game.HiddenByHotKey());

        // Messages about another icon, and other mouse actions, change nothing.
        PostOtherIcon(game, WM_LBUTTONDBLCLK);
        tray.Notify(WM_LBUTTONDOWN);
        tray.Notify(WM_MOUSEMOVE);
        EXPECT_FALSE(game.IsWindowVisible());

        tray.Notify(WM_LBUTTONDBLCLK);
        EXPECT_TRUE(game.IsWindowVisible());
        EXPECT_TRUE(TrayHasIcon(game));  // the icon stays
        EXPECT_TRUE(tray.Of(NIM_DELETE).empty());

        // Again through the button: the icon is added again under the same identifier.
        ASSERT_TRUE(ClickOn(Button(IDC_GAME_TRAY)));
        EXPECT_FALSE(game.IsWindowVisible());
        ASSERT_EQ(2u, tray.Of(NIM_ADD).size());
        EXPECT_EQ(window, tray.Of(NIM_ADD)[1].window);
        EXPECT_EQ(1000101u, tray.Of(NIM_ADD)[1].id);
        tray.Notify(WM_LBUTTONDBLCLK);
        EXPECT_TRUE(game.IsWindowVisible());
    });
    // Gone with the window.
    const std::vector<TrayCalls::Call> deletes = tray.Of(NIM_DELETE);
    ASSERT_EQ(1u, deletes.size());
    EXPECT_EQ(window, deletes[0].window);
    EXPECT_EQ(1000101u, deletes[0].id);
    EXPECT_EQ(sizeof(NOTIFYICONDATAW), deletes[0].size);
    EXPECT_TRUE(deletes[0].accepted);
    EXPECT_FALSE(TrayHasIcon(window));
}

TEST_F(GameWindow, HotKeyTogglesAndDoubleClickKeepsItsFlag) {
    TrayCalls tray;
    ASSERT_TRUE(tray.Watching());
    RunModal(game, [&] {
        PostHotKey(game);
        EXPECT_FALSE(game.IsWindowVisible());
        EXPECT_TRUE(game.HiddenByHotKey());
        ASSERT_EQ(1u, tray.Of(NIM_ADD).size());
        ExpectTheGameWindowsIcon(tray.Of(NIM_ADD)[0], game);
        EXPECT_TRUE(TrayHasIcon(game));

        tray.Notify(WM_LBUTTONDBLCLK);
        EXPECT_TRUE(game.IsWindowVisible());
        EXPECT_TRUE(game.HiddenByHotKey());

        PostHotKey(game);  // shows what is shown already, and clears the flag
        EXPECT_TRUE(game.IsWindowVisible());
        EXPECT_FALSE(game.HiddenByHotKey());

        PostHotKey(game);
        EXPECT_FALSE(game.IsWindowVisible());
        EXPECT_TRUE(game.HiddenByHotKey());
        PostHotKey(game);
        EXPECT_TRUE(game.IsWindowVisible());
    });
}

TEST_F(GameWindow, F4FromTheKeyboard) {
    OtherWindow other;
    RunModal(game, [&] {
        ASSERT_FALSE(other.CanTakeF4()) << "the game window holds F4";
        // Pressed while another window has the focus: the key is system-wide.
        ASSERT_TRUE(other.TakeXFocus());
        ASSERT_TRUE(gamerun::Xdotool("key F4"));
        EXPECT_TRUE(PumpUntil([&] { return !game.IsWindowVisible(); }, 3000));
        EXPECT_TRUE(game.HiddenByHotKey());
        ASSERT_TRUE(other.TakeXFocus());
        ASSERT_TRUE(gamerun::Xdotool("key F4"));
        EXPECT_TRUE(PumpUntil([&] { return game.IsWindowVisible() != FALSE; }, 3000));
        EXPECT_FALSE(game.HiddenByHotKey());
    });
}

// The tray menu, read and used with the keyboard as it is shown.
struct MenuItem {
    UINT id;
    std::wstring text;
};

class TrayMenu {
  public:
    // Chooses the item at `index` (or none, < 0) of the next menu that opens.
    explicit TrayMenu(int index)
        : m_later(
              [this] {
                  return (m_menu = ::FindWindowA("#32768", nullptr)) != nullptr &&
                         ::IsWindowVisible(m_menu);
              },
              [this, index] { Choose(index); }) {}
    std::vector<MenuItem> items;

  private:
    void Choose(int index) {
        HMENU menu = reinterpret_cast<HMENU>(::SendMessageA(m_menu, MN_GETHMENU, 0, 0));
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = L"";
            ::GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            items.push_back(MenuItem{::GetMenuItemID(menu, i), text});
        }
        if (index < 0) {
            ::PostMessageA(m_menu, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
        }
        for (int i = 0; i <= index; ++i) ::PostMessageA(m_menu, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageA(m_menu, WM_KEYDOWN, VK_RETURN, 0);
    }

    HWND m_menu = nullptr;
    gamerun::Later m_later;
};

void ExpectTrayMenuItems(const std::vector<MenuItem>& items) {
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(static_cast<UINT>(IDCANCEL), items[0].id);
    EXPECT_EQ(L"\x5173\x95ED", items[0].text);  // 关闭
    EXPECT_EQ(24u, items[1].id);
    EXPECT_EQ(L"\x6253\x5F00", items[1].text);  // 打开
}

TEST_F(GameWindow, TrayMenuOpenBringsTheWindowBack) {
    TrayCalls tray;
    RunModal(game, [&] {
        PostHotKey(game);
        ASSERT_FALSE(game.IsWindowVisible());
        TrayMenu menu(1);
        tray.Notify(WM_RBUTTONUP);
        PumpUntil([&] { return game.IsWindowVisible() != FALSE; }, 3000);
        ExpectTrayMenuItems(menu.items);
        EXPECT_TRUE(game.IsWindowVisible());
        EXPECT_FALSE(game.IsIconic());
        // Back as if it had never been hidden: the next F4 hides it.
        EXPECT_FALSE(game.HiddenByHotKey());
        PostHotKey(game);
        EXPECT_FALSE(game.IsWindowVisible());
    });
}

TEST_F(GameWindow, TrayMenuCloseEndsWithoutAQuestion) {
    TrayCalls tray;
    bool asked = false;
    const gamerun::ModalRun run = RunModal(game, [&] {
        ASSERT_TRUE(ClickOn(Button(IDC_GAME_TRAY)));
        BoxAnswers answers({IDOK});
        TrayMenu menu(0);
        tray.Notify(WM_RBUTTONUP);
        Settle(300);
        ExpectTrayMenuItems(menu.items);
        asked = !answers.Seen().empty();
    });
    EXPECT_EQ(IDCANCEL, run.result);
    EXPECT_FALSE(run.closedByTest);
    EXPECT_FALSE(asked);
}

TEST_F(GameWindow, TrayMenuDismissedChangesNothing) {
    TrayCalls tray;
    RunModal(game, [&] {
        ASSERT_TRUE(ClickOn(Button(IDC_GAME_TRAY)));
        TrayMenu menu(-1);
        tray.Notify(WM_RBUTTONUP);
        Settle(500);
        ExpectTrayMenuItems(menu.items);
        EXPECT_NE(nullptr, game.m_hWnd);
        EXPECT_FALSE(game.IsWindowVisible());
    });
}

TEST_F(GameWindow, SystemCloseAsksNothing) {
    const gamerun::ModalRun run = RunModal(game, [&] {
        BoxAnswers answers({IDOK});
        game.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        Settle(300);
        EXPECT_TRUE(answers.Seen().empty());
    });
    EXPECT_EQ(IDCANCEL, run.result);
    EXPECT_FALSE(run.closedByTest);
}

// The game window with the sample skin and every text of the game window set, in a folder of
// the test's own that holds the icon and no other image: the skin's texts in full in place of
// the built-in ones, whatever the ANSI code page lacks of them. (The close question is a key of
// every skin, read in the code page.)
class GameWindowTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string skin = folder.Previous() + "\\..\\..\\skin\\";
        ::CreateDirectoryA("data", nullptr);
        ASSERT_TRUE(::CopyFileA((skin + "data\\main.ico").c_str(), "data\\main.ico", FALSE));
        skintexts::Load(skintexts::MixedTexts({skin::Reader::Game, skin::Reader::Launcher}),
                        skin + "config.xml");
        ASSERT_FALSE(CConfigStore::Instance().Value("game_traybtn_width").empty());
    }
    void TearDown() override { CConfigStore::Instance().Reset({}); }

    void ExpectTheSkinsTexts() {
        using skintexts::MixedText;
        TrayCalls tray;
        ASSERT_TRUE(tray.Watching());
        RunModal(game, [&] {
            {
                BoxAnswers answers({IDOK, IDOK});
                ASSERT_TRUE(ClickOn(game.GetDlgItem(IDC_GAME_CACHE)));
                PumpUntil([&] { return answers.Seen().size() >= 2; }, 5000);
                ASSERT_EQ(2u, answers.Seen().size());
                EXPECT_EQ(MixedText("message_caption"), answers.Seen()[0].caption);
                EXPECT_EQ(MixedText("game_cachebtn_callbacktips"), answers.Seen()[0].text);
                EXPECT_EQ(MixedText("game_cachebtn_donecaption"), answers.Seen()[1].caption);
                EXPECT_EQ(MixedText("game_cachebtn_donetips"), answers.Seen()[1].text);
            }
            {
                BoxAnswers answers({IDCANCEL});
                ASSERT_TRUE(ClickOn(game.GetDlgItem(IDC_GAME_CLOSE)));
                PumpUntil([&] { return !answers.Seen().empty(); }, 3000);
                ASSERT_EQ(1u, answers.Seen().size());
                EXPECT_EQ(MixedText("message_caption"), answers.Seen()[0].caption);
            }
            ASSERT_TRUE(ClickOn(game.GetDlgItem(IDC_GAME_TRAY)));
            ASSERT_EQ(1u, tray.Of(NIM_ADD).size());
            EXPECT_EQ(MixedText("game_trayicon_tips"), tray.Of(NIM_ADD)[0].tip);
            TrayMenu menu(-1);
            tray.Notify(WM_RBUTTONUP);
            Settle(500);
            ASSERT_EQ(2u, menu.items.size());
            EXPECT_EQ(MixedText("game_traymenu_close"), menu.items[0].text);
            EXPECT_EQ(MixedText("game_traymenu_open"), menu.items[1].text);
        });
    }

    TestComApartment com;
    testfs::WorkingFolder folder{"game-texts"};
    CEnterGameDlg game;
};

TEST_F(GameWindowTexts, AreTheSkinsUnderAWesternCodePage) {
    ASSERT_EQ(1252u, ::GetACP()) << "the Western ANSI code page (LC_ALL=C.UTF-8)";
    ExpectTheSkinsTexts();
}

// Needs code page 936: the test command runs the double-byte tests under LC_ALL=zh_CN.UTF-8.
TEST_F(GameWindowTexts, AreTheSkinsUnderTheDoubleByteCodePage) {
    ASSERT_EQ(936u, ::GetACP()) << "the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
    ExpectTheSkinsTexts();
}

// A visible message box of this thread.
BOOL CALLBACK FindShownBox(HWND hwnd, LPARAM found) {
    char cls[16] = "";
    ::GetClassNameA(hwnd, cls, sizeof(cls));
    if (std::string(cls) != "#32770" || !::IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}
HWND ShownBox() {
    HWND box = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindShownBox, reinterpret_cast<LPARAM>(&box));
    return box;
}

// A tip shown by another process: the shell's, for a tray icon.
BOOL CALLBACK FindShellTip(HWND hwnd, LPARAM found) {
    char cls[32] = "";
    ::GetClassNameA(hwnd, cls, sizeof(cls));
    DWORD process = 0;
    ::GetWindowThreadProcessId(hwnd, &process);
    if (std::string(cls) != "tooltips_class32" || !::IsWindowVisible(hwnd) ||
        process == ::GetCurrentProcessId())
        return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}
bool ShellTipShown() {
    bool found = false;
    ::EnumWindows(&FindShellTip, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring TextOf(HWND hwnd) {
    wchar_t text[512] = L"";
    ::GetWindowTextW(hwnd, text, 512);
    return text;
}

// The English sample skin's game window on the screen: the cache question, the tray icon's tip
// and its menu, kept as texts-game-*.png beside this program to be looked at. (Without a window
// manager, Wine draws no caption: the question's is read from its window.)
TEST(EnglishGameWindow, ShowsItsTextsOnTheScreen) {
    TestComApartment com;
    SampleSkin skin("..\\..\\skin-en");
    ASSERT_TRUE(skin.Ok());
    CEnterGameDlg game;
    TrayCalls tray;
    RunModal(
        game,
        [&] {
            bool asked = false;
            gamerun::Later question(
                [] { return ShownBox() != nullptr; },
                [&] {
                    HWND box = ShownBox();
                    Settle(500);
                    EXPECT_TRUE(skintexts::Screenshot("texts-game-question"));
                    EXPECT_EQ(L"Notice", TextOf(box));
                    EXPECT_EQ(L"Clear the browser cache?", TextOf(::GetDlgItem(box, 0xFFFF)));
                    asked = true;
                    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                });
            ASSERT_TRUE(ClickOn(game.GetDlgItem(IDC_GAME_CACHE)));
            PumpUntil([&] { return asked && !ShownBox(); }, 8000);
            EXPECT_TRUE(asked);

            ASSERT_TRUE(ClickOn(game.GetDlgItem(IDC_GAME_TRAY)));
            ASSERT_EQ(1u, tray.Of(NIM_ADD).size());
            EXPECT_EQ(L"Star Realm Online", tray.Of(NIM_ADD)[0].tip);
            // Without a tray of the X desktop, Wine shows the icons in a window of its own, each
            // a child window: the cursor rests on the first.
            HWND standalone = nullptr, icon = nullptr;
            PumpUntil([&] {
                standalone = ::FindWindowA("__winex11_standalone_tray", nullptr);
                icon =
                    standalone ? ::FindWindowExA(standalone, nullptr, nullptr, nullptr) : nullptr;
                return icon != nullptr;
            });
            ASSERT_NE(nullptr, icon) << "no tray icon on the screen";
            const POINT at = gamerun::CentreOf(icon);
            gamerun::Xdotool("mousemove " + std::to_string(at.x - 1) + " " + std::to_string(at.y));
            Settle(200);
            gamerun::Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
            EXPECT_TRUE(PumpUntil([] { return ShellTipShown(); }, 5000)) << "the tray icon's tip";
            Settle(300);
            EXPECT_TRUE(skintexts::Screenshot("texts-game-tray-tip"));

            bool shown = false;
            HWND menu = nullptr;
            gamerun::Later menuShown(
                [&] {
                    return (menu = ::FindWindowA("#32768", nullptr)) && ::IsWindowVisible(menu);
                },
                [&] {
                    Settle(300);
                    EXPECT_TRUE(skintexts::Screenshot("texts-game-tray-menu"));
                    HMENU items = reinterpret_cast<HMENU>(::SendMessageA(menu, MN_GETHMENU, 0, 0));
                    wchar_t text[2][64] = {};
                    for (UINT i = 0; i < 2; ++i)
                        ::GetMenuStringW(items, i, text[i], 64, MF_BYPOSITION);
                    EXPECT_EQ(std::wstring(L"Close"), text[0]);
                    EXPECT_EQ(std::wstring(L"Open"), text[1]);
                    shown = true;
                    ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
                });
            tray.Notify(WM_RBUTTONUP);
            PumpUntil([&] { return shown; }, 8000);
            EXPECT_TRUE(shown);
        },
        500, 10000);
}

}  // namespace
