// The login window run modally as the launcher runs it, with the sample skin. Each test
// drives the running frame from a thread timer, one step at a time.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include "GdiplusEnvironment.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Accessible.h"
#include "AskedKeys.h"
#include "ChildProcess.h"
#include "DrawnIcons.h"
#include "GameRun.h"
#include "GdiCount.h"
#include "PixelCapture.h"
#include "SkinTexts.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "login/MainDlg.h"
#include "res/resource.h"

namespace {

// Steps run from a timer inside whatever modal loop is running (the frame's, or a message
// box's); each returns true when it is done. A script that does not finish in time fails
// and closes the frame, so a test never hangs.
class Script {
  public:
    using Step = std::function<bool()>;
    explicit Script(std::vector<Step> steps) : m_steps(std::move(steps)) {}

    // `frame` gives the window to close if the script runs out of time.
    void Start(std::function<HWND()> frame) {
        s_current = this;
        m_frame = std::move(frame);
        m_started = ::GetTickCount();
        m_timer = ::SetTimer(nullptr, 0, 50, &Script::Tick);
    }
    void Stop() {
        if (m_timer) ::KillTimer(nullptr, m_timer);
        m_timer = 0;
        s_current = nullptr;
    }
    bool Finished() const { return m_next >= m_steps.size(); }

  private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Script* script = s_current;
        if (!script || script->m_busy) return;
        script->m_busy = true;
        script->Advance();
        script->m_busy = false;
    }
    void Advance() {
        if (Finished()) return;
        if (::GetTickCount() - m_started > 20000) {
            ADD_FAILURE() << "step " << m_next << " did not finish";
            m_next = m_steps.size();
            HWND frame = m_frame();
            if (::IsWindow(frame)) ::PostMessageA(frame, WM_CLOSE, 0, 0);
            return;
        }
        if (m_steps[m_next]()) ++m_next;
    }

    static Script* s_current;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::function<HWND()> m_frame;
    DWORD m_started = 0;
    UINT_PTR m_timer = 0;
    bool m_busy = false;
};
Script* Script::s_current = nullptr;

// The sample skin's folder, from tests/win (the tests' working directory).
const char kSkinFolder[] = "..\\..\\skin";

// The sample skin's configuration (read from the current directory, the skin's folder),
// with a page address that needs no server.
std::map<std::string, std::string> SampleConfiguration() {
    CConfigStore& config = CConfigStore::Instance();
    config.Reset({});
    config.Load();
    std::map<std::string, std::string> table = config.Table();
    EXPECT_FALSE(table["login_closebtn_normal"].empty()) << "the sample skin's config.xml";
    table["login_url"] = "about:blank";
    table["login_bg"] = gamerun::SampleBackgroundFromProgramFolder(".");
    return table;
}

RECT RelativeTo(const RECT& r, const RECT& origin) {
    return {r.left - origin.left, r.top - origin.top, r.right - origin.left, r.bottom - origin.top};
}

std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " +
           std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top);
}
RECT Rect(int x, int y, int width, int height) {
    return {x, y, x + width, y + height};
}

std::wstring WindowTextW(HWND hwnd) {
    wchar_t text[512] = L"";
    ::GetWindowTextW(hwnd, text, 512);
    return text;
}

// The message box the login window shows: a visible dialog owned by it.
struct BoxSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK FindOwnedBox(HWND hwnd, LPARAM search) {
    auto* s = reinterpret_cast<BoxSearch*>(search);
    char cls[16] = "";
    ::GetClassNameA(hwnd, cls, sizeof(cls));
    if (std::string(cls) == "#32770" && ::GetWindow(hwnd, GW_OWNER) == s->owner &&
        ::IsWindowVisible(hwnd)) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindMessageBox(HWND owner) {
    BoxSearch search{owner, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindOwnedBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A key press as the keyboard would deliver it to the focused window of `top`.
void PressKey(HWND top, WPARAM key) {
    ::SetActiveWindow(top);
    HWND focus = ::GetFocus();
    if (!focus) focus = top;
    ::PostMessageA(focus, WM_KEYDOWN, key, 1);
    ::PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
}

// What a test can look at of the running frame.
class LoginWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string previous(MAX_PATH, '\0');
        previous.resize(::GetCurrentDirectoryA(MAX_PATH, &previous[0]));
        m_previousDirectory = previous;
        // Button images and the icon are looked for relative to the current directory.
        ::SetCurrentDirectoryA(kSkinFolder);
    }
    void TearDown() override {
        ::SetCurrentDirectoryA(m_previousDirectory.c_str());
        CConfigStore::Instance().Reset({});
    }

    // Runs the frame with `table` until it ends; the steps drive it meanwhile.
    INT_PTR Run(const std::map<std::string, std::string>& table, std::vector<Script::Step> steps) {
        CConfigStore::Instance().Reset(table);
        return RunAsLoaded(std::move(steps));
    }
    // The same with the configuration the store holds.
    INT_PTR RunAsLoaded(std::vector<Script::Step> steps) {
        CMainDlg login;
        dlg = &login;
        Script script(std::move(steps));
        script.Start([this] { return Back(); });
        INT_PTR result = login.DoModal();
        script.Stop();
        EXPECT_TRUE(script.Finished());
        dlg = nullptr;
        return result;
    }

    HWND Front() const { return dlg ? dlg->m_hWnd : nullptr; }
    HWND Back() const { return dlg && dlg->Background() ? dlg->Background()->m_hWnd : nullptr; }
    // Both windows exist and the background window is shown.
    Script::Step WhenShown() {
        return [this] { return Front() && Back() && ::IsWindowVisible(Back()); };
    }
    Script::Step Do(std::function<void()> action) {
        return [action] {
            action();
            return true;
        };
    }
    Script::Step EndWithEscape() {
        return [this] {
            PressKey(Front(), VK_ESCAPE);
            return true;
        };
    }

    CxSkinButton& Button(int id) {
        return *static_cast<CxSkinButton*>(CWnd::FromHandlePermanent(::GetDlgItem(Front(), id)));
    }

    CMainDlg* dlg = nullptr;
    std::string m_previousDirectory;
};

// The colour of pixel (x, y) of a bitmap file.
COLORREF ImagePixel(const char* path, int x, int y) {
    HBITMAP image = static_cast<HBITMAP>(
        ::LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!image) return CLR_INVALID;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, image);
    COLORREF c = ::GetPixel(dc, x, y);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(image);
    return c;
}

COLORREF ShownPixel(HWND hwnd, int x, int y) {
    ::UpdateWindow(hwnd);
    HDC dc = ::GetDC(hwnd);
    COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(hwnd, dc);
    return c;
}

// The login window reads its keys under the names of the launcher's table, all of the table's
// login keys as it opens.
TEST_F(LoginWindowTest, AsksForTheKeysOfTheLaunchersTable) {
    std::set<std::string> asked;
    Run({}, {WhenShown(), Do([&] { asked = askedkeys::Asked(); }), EndWithEscape()});
    EXPECT_EQ(std::set<std::string>{}, askedkeys::NotInTheTable(asked));
    EXPECT_EQ(std::set<std::string>{}, askedkeys::NotAsked(asked, skin::Reader::Login, {}));
}

TEST_F(LoginWindowTest, BrowserAndButtonsSitAtTheirConfiguredPlacesOverTheImage) {
    auto table = SampleConfiguration();
    const int x = std::stoi(table["login_browserctrl_posx"]);
    const int y = std::stoi(table["login_browserctrl_posy"]);
    const int w = std::stoi(table["login_browserctrl_width"]);
    const int h = std::stoi(table["login_browserctrl_height"]);
    INT_PTR result =
        Run(table,
            {WhenShown(), Do([&] {
                 RECT back = {};
                 ::GetWindowRect(Back(), &back);
                 RECT front = {};
                 ::GetWindowRect(Front(), &front);
                 EXPECT_EQ(Text(back), Text(Rect(back.left, back.top, 860, 560)))
                     << "the frame takes the image's size";
                 EXPECT_EQ(Text(front), Text(back)) << "the login window covers the background";

                 HWND browser = ::GetDlgItem(Front(), IDC_LOGIN_BROWSER);
                 ASSERT_NE(browser, nullptr);
                 char cls[64] = "";
                 ::GetClassNameA(browser, cls, sizeof(cls));
                 EXPECT_STRNE(cls, "Static") << "the placeholder is replaced";
                 RECT r = {};
                 ::GetWindowRect(browser, &r);
                 EXPECT_EQ(Text(RelativeTo(r, back)), Text(Rect(x, y, w, h)));
                 // The page sits 20 px inside its host and keeps the size it was given from the
                 // login window's size at creation, the template's 800 x 600 dialog units.
                 RECT created = {0, 0, 800, 600};
                 ::MapDialogRect(Front(), &created);
                 HWND page = ::GetDlgItem(browser, 0xE900);
                 ASSERT_NE(page, nullptr);
                 ::GetWindowRect(page, &r);
                 EXPECT_EQ(Text(RelativeTo(r, back)),
                           Text(Rect(x + 20, y + 20, created.right - 70, created.bottom - 220)));
                 EXPECT_EQ(Text(created), Text(Rect(0, 0, 1200, 975)))
                     << "the size the operator guide and the skin checker take";

                 struct {
                     int id;
                     const char* key;
                     const char* tip;
                 } buttons[] = {{IDC_LOGIN_MINIMIZE, "login_minibtn", "MiniWindow"},
                                {IDC_LOGIN_CLOSE, "login_closebtn", "closewindow"}};
                 for (const auto& b : buttons) {
                     SCOPED_TRACE(b.key);
                     std::string k = b.key;
                     RECT expected =
                         Rect(std::stoi(table[k + "_posx"]), std::stoi(table[k + "_posy"]),
                              std::stoi(table[k + "_width"]), std::stoi(table[k + "_height"]));
                     HWND hwnd = ::GetDlgItem(Front(), b.id);
                     ::GetWindowRect(hwnd, &r);
                     EXPECT_EQ(Text(RelativeTo(r, back)), Text(expected));
                     EXPECT_EQ(::GetWindowLongPtrA(hwnd, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
                     EXPECT_STREQ(Button(b.id).Tip().GetText(&Button(b.id)).GetString(), b.tip);
                     EXPECT_EQ(Button(b.id).Tip().GetToolCount(), 1);
                     // The normal image is what shows.
                     std::string normal = "data\\" + table[k + "_normal"];
                     for (POINT p : {POINT{2, 2}, POINT{15, 12}, POINT{27, 20}})
                         EXPECT_EQ(ShownPixel(hwnd, p.x, p.y), ImagePixel(normal.c_str(), p.x, p.y))
                             << p.x << "," << p.y;
                 }
                 // The login window is see-through but for its controls.
                 BYTE alpha = 0;
                 COLORREF key = 0;
                 DWORD flags = 0;
                 EXPECT_TRUE(::GetLayeredWindowAttributes(Front(), &key, &alpha, &flags));
                 EXPECT_EQ(key, RGB(0, 255, 0));
             }),
             EndWithEscape()});
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(LoginWindowTest, CloseButtonAsksAndCancelChangesNothing) {
    HWND box = nullptr;
    RECT before = {};
    Run(SampleConfiguration(), {WhenShown(), Do([&] {
                                    ::GetWindowRect(Back(), &before);
                                    // A click; the question runs its own modal loop, in which the
                                    // next steps run.
                                    ::PostMessageA(::GetDlgItem(Front(), IDC_LOGIN_CLOSE), BM_CLICK,
                                                   0, 0);
                                }),
                                [&] { return (box = FindMessageBox(Front())) != nullptr; }, Do([&] {
                                    EXPECT_EQ(WindowTextW(box), std::wstring(L"提示"));
                                    EXPECT_EQ(WindowTextW(::GetDlgItem(box, 0xFFFF)),
                                              std::wstring(L"此操作将退去游戏 ，是否继续？"));
                                    EXPECT_NE(::GetDlgItem(box, IDOK), nullptr);
                                    EXPECT_NE(::GetDlgItem(box, IDCANCEL), nullptr);
                                    EXPECT_EQ(::GetDlgItem(box, IDYES), nullptr);
                                    EXPECT_FALSE(::IsWindowEnabled(Front()))
                                        << "the question is modal to the login window";
                                    ::PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
                                }),
                                [&] { return !::IsWindow(box); }, Do([&] {
                                    RECT after = {};
                                    ::GetWindowRect(Back(), &after);
                                    EXPECT_EQ(Text(after), Text(before));
                                    EXPECT_TRUE(::IsWindowVisible(Front()));
                                    EXPECT_TRUE(::IsWindowEnabled(Front()));
                                }),
                                EndWithEscape()});
}

// The text of a button's tip as the tip holds it, in UTF-16.
std::wstring TipText(CxSkinButton& button) {
    wchar_t text[256] = L"";
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.uFlags = TTF_IDISHWND;
    info.hwnd = ::GetParent(button.m_hWnd);
    info.uId = reinterpret_cast<UINT_PTR>(button.m_hWnd);
    info.lpszText = text;
    ::SendMessageW(button.Tip().m_hWnd, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
    return text;
}

// The sample skin with every text of the login window set, read in a folder of the test's own
// (the buttons have no images there): the tips and the close question in full, whatever the
// ANSI code page lacks of them.
class LoginWindowTexts : public LoginWindowTest {
  protected:
    void ExpectTheSkinsTexts() {
        using skintexts::MixedText;
        testfs::WorkingFolder folder("login-texts");
        skintexts::Entries entries =
            skintexts::MixedTexts({skin::Reader::Login, skin::Reader::Launcher});
        entries.push_back({"login_url", L"about:blank"});
        skintexts::Load(entries, folder.Previous() + "\\config.xml");
        ASSERT_FALSE(CConfigStore::Instance().Value("login_closebtn_width").empty());
        HWND box = nullptr;
        RunAsLoaded(
            {WhenShown(), Do([&] {
                 EXPECT_EQ(MixedText("login_minibtn_tips"), TipText(Button(IDC_LOGIN_MINIMIZE)));
                 EXPECT_EQ(MixedText("login_closebtn_tips"), TipText(Button(IDC_LOGIN_CLOSE)));
                 ::PostMessageA(::GetDlgItem(Front(), IDC_LOGIN_CLOSE), BM_CLICK, 0, 0);
             }),
             [&] { return (box = FindMessageBox(Front())) != nullptr; }, Do([&] {
                 EXPECT_EQ(MixedText("message_caption"), WindowTextW(box));
                 EXPECT_EQ(MixedText("login_closebtn_callbacktips"),
                           WindowTextW(::GetDlgItem(box, 0xFFFF)));
                 ::PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
             }),
             [&] { return !::IsWindow(box); }, EndWithEscape()});
    }
};

TEST_F(LoginWindowTexts, AreTheSkinsUnderAWesternCodePage) {
    ASSERT_EQ(1252u, ::GetACP()) << "the Western ANSI code page (LC_ALL=C.UTF-8)";
    ExpectTheSkinsTexts();
}

// Needs code page 936: the test command runs the double-byte tests under LC_ALL=zh_CN.UTF-8.
TEST_F(LoginWindowTexts, AreTheSkinsUnderTheDoubleByteCodePage) {
    ASSERT_EQ(936u, ::GetACP()) << "the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
    ExpectTheSkinsTexts();
}

// Wine hides the owned login window on the screen but leaves its WS_VISIBLE set while the
// background window is minimised (Windows clears it); the end-to-end run checks the screen.
TEST_F(LoginWindowTest, MinimiseButtonMinimisesTheFrameAndRestoreBringsBothBack) {
    RECT front = {};
    Run(SampleConfiguration(),
        {WhenShown(), Do([&] {
             ::GetWindowRect(Front(), &front);
             ::PostMessageA(::GetDlgItem(Front(), IDC_LOGIN_MINIMIZE), BM_CLICK, 0, 0);
         }),
         [&] { return ::IsIconic(Back()) != FALSE; }, Do([&] {
             EXPECT_FALSE(::IsIconic(Front())) << "only the background window is minimised";
             ::ShowWindow(Back(), SW_RESTORE);
         }),
         [&] { return !::IsIconic(Back()) && ::IsWindowVisible(Front()); }, Do([&] {
             RECT now = {};
             ::GetWindowRect(Front(), &now);
             EXPECT_EQ(Text(now), Text(front));
             ::GetWindowRect(Back(), &now);
             EXPECT_EQ(Text(now), Text(front));
         }),
         EndWithEscape()});
}

// Enter on the focused close button presses it, which asks (Cancel keeps the frame); the dialog's
// own Enter command does nothing; Escape ends the frame.
TEST_F(LoginWindowTest, EnterPressesTheFocusedButtonButNeverEndsTheFrame) {
    gamerun::BoxAnswers answers({IDCANCEL});
    DWORD pressed = 0;
    INT_PTR result = Run(SampleConfiguration(),
                         {WhenShown(), Do([&] {
                              ::SetFocus(::GetDlgItem(Front(), IDC_LOGIN_CLOSE));
                              PressKey(Front(), VK_RETURN);
                              ::PostMessageA(Front(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                              pressed = ::GetTickCount();
                          }),
                          // Long enough for the key to have been handled.
                          [&] { return ::GetTickCount() - pressed > 300; }, Do([&] {
                              EXPECT_TRUE(::IsWindowVisible(Front()));
                              ASSERT_EQ(answers.Seen().size(), 1u)
                                  << "Enter on the focused close button asks";
                              EXPECT_TRUE(answers.Seen()[0].hasCancel);
                          }),
                          EndWithEscape()});
    EXPECT_EQ(result, IDCANCEL);
}

// What a screen reader reads: each button's tool tip, as the tip itself holds it, and both
// windows of the frame named by the game's title, the background having the focus as the frame
// opens. A spare name does not replace a tip.
TEST_F(LoginWindowTest, ButtonsAndWindowsAreNamedThroughTheAccessibilityInterface) {
    auto table = SampleConfiguration();
    table["game_title"] = "Star Legend";
    table["login_minibtn_name"] = "Spare";
    Run(table,
        {WhenShown(), Do([&] {
             EXPECT_EQ(accessible::NameOf(Front()), L"Star Legend");
             EXPECT_EQ(accessible::NameOf(Back()), L"Star Legend");
             EXPECT_EQ(accessible::NameOf(::GetFocus()), L"Star Legend")
                 << "what has the focus as the frame opens: no unseen control";
             const struct {
                 int id;
                 const wchar_t* name;
             } buttons[] = {{IDC_LOGIN_MINIMIZE, L"MiniWindow"}, {IDC_LOGIN_CLOSE, L"closewindow"}};
             for (const auto& b : buttons) {
                 const std::wstring name = accessible::NameOf(::GetDlgItem(Front(), b.id));
                 EXPECT_EQ(name, b.name);
                 EXPECT_EQ(name, accessible::Wide(Button(b.id).Tip().GetText(&Button(b.id)).str()));
             }
         }),
         EndWithEscape()});
}

// Real keys on the frame as it opens: Tab and Shift+Tab go round the two buttons from left to
// right, each showing its focus face (the hover face, or the one of its key); Space and Enter
// press them.
TEST_F(LoginWindowTest, TabReachesBothButtonsAndSpaceAndEnterPressThem) {
    auto table = SampleConfiguration();
    table["login_closebtn_focus"] = "login_close_down.bmp";
    gamerun::BoxAnswers answers({IDCANCEL, IDCANCEL});
    const auto shows = [](HWND button, const std::string& image) {
        for (POINT p : {POINT{2, 2}, POINT{15, 12}})
            if (ShownPixel(button, p.x, p.y) != ImagePixel(("data\\" + image).c_str(), p.x, p.y))
                return false;
        return true;
    };
    Run(table,
        {WhenShown(), Do([&] {
             EXPECT_EQ(::GetActiveWindow(), Back()) << "the frame opens with its background active";
             // X sends the keys to the window that has its focus: Wine keeps the X window of
             // each of its windows as a property.
             const auto xWindow =
                 reinterpret_cast<UINT_PTR>(::GetPropA(Back(), "__wine_x11_whole_window"));
             ASSERT_NE(xWindow, 0u);
             ASSERT_TRUE(gamerun::Xdotool("windowfocus --sync " + std::to_string(xWindow)));
             EXPECT_EQ(::GetActiveWindow(), Back());
             const HWND mini = ::GetDlgItem(Front(), IDC_LOGIN_MINIMIZE);
             const HWND close = ::GetDlgItem(Front(), IDC_LOGIN_CLOSE);
             EXPECT_TRUE(shows(mini, table["login_minibtn_normal"]));
             std::vector<HWND> met;
             for (const char* key : {"Tab", "Tab", "Tab", "shift+Tab", "shift+Tab"}) {
                 ASSERT_TRUE(gamerun::Xdotool(std::string("key ") + key));
                 gamerun::Settle(100);
                 met.push_back(::GetFocus());
             }
             EXPECT_EQ(met, (std::vector<HWND>{mini, close, mini, close, mini}));
             EXPECT_TRUE(shows(mini, table["login_minibtn_over"])) << "the hover face";
             EXPECT_TRUE(shows(close, table["login_closebtn_normal"]));

             ASSERT_TRUE(gamerun::Xdotool("key Tab"));
             gamerun::Settle(100);
             EXPECT_TRUE(shows(close, "login_close_down.bmp")) << "the face of its key";
             EXPECT_TRUE(shows(mini, table["login_minibtn_normal"]));
             for (const char* key : {"space", "Return"}) {
                 ASSERT_TRUE(gamerun::Xdotool(std::string("key ") + key));
                 gamerun::PumpUntil([&] { return !FindMessageBox(Front()); }, 2000);
             }
             EXPECT_EQ(answers.Seen().size(), 2u) << "the close question, for each key";

             ASSERT_TRUE(gamerun::Xdotool("key shift+Tab"));
             ASSERT_TRUE(gamerun::Xdotool("key Return"));
             EXPECT_TRUE(gamerun::PumpUntil([&] { return ::IsIconic(Back()) != FALSE; }, 2000))
                 << "Enter on the minimise button";
             ::ShowWindow(Back(), SW_RESTORE);
         }),
         [&] { return !::IsIconic(Back()) && ::IsWindowVisible(Front()); }, EndWithEscape()});
}

// Minimised on its own (not with its background), the login window paints the icon of
// "data\main.ico" centred in its client area; shown, it paints no icon.
TEST_F(LoginWindowTest, MinimisedLoginWindowPaintsItsIcon) {
    testhook::DrawnIcons icons;
    ASSERT_TRUE(icons.Watching());
    size_t drawnWhileShown = 99;
    Run(SampleConfiguration(),
        {WhenShown(), Do([&] {
             ::SendMessageA(Front(), WM_PAINT, 0, 0);
             drawnWhileShown = icons.Drawings().size();
             ::ShowWindow(Front(), SW_MINIMIZE);
         }),
         [&] { return ::IsIconic(Front()) != FALSE; }, Do([&] {
             ::SendMessageA(Front(), WM_PAINT, 0, 0);
             ASSERT_EQ(1u, icons.Drawings().size());
             const testhook::DrawnIcons::Drawing& drawn = icons.Drawings()[0];
             EXPECT_TRUE(drawn.drawn);
             EXPECT_EQ("", testpx::IconDifference(testpx::IconFilePixels("data\\main.ico"),
                                                  drawn.pixels));
             RECT client = {};
             ::GetClientRect(Front(), &client);
             EXPECT_EQ((client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2, drawn.at.x);
             EXPECT_EQ((client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2, drawn.at.y);
             ::ShowWindow(Front(), SW_RESTORE);
         }),
         EndWithEscape()});
    EXPECT_EQ(0u, drawnWhileShown);
}

// Whatever the login frame makes (the image's bitmap and memory DC, the key brush, the icons,
// the buttons' faces, the browser), it frees: made, drawn and destroyed again and again.
TEST_F(LoginWindowTest, CreateDrawDestroyCyclesLeaveNoGdiObjectBehind) {
    ASSERT_TRUE(testgdi::MeasureSeesOneObject());
    CConfigStore::Instance().Reset(SampleConfiguration());
    const int kCycles = 5;
    const int growth = testgdi::GrowthOver(kCycles, [] {
        CMainDlg login;
        ASSERT_TRUE(login.Background()->Create());
        ASSERT_NE(nullptr, login.m_hWnd);
        testpx::PrintOffScreen(login.m_hWnd);
        ::SendMessageA(login.m_hWnd, WM_PAINT, 0, 0);
        login.Background()->DestroyWindow();
        EXPECT_EQ(nullptr, login.m_hWnd) << "the login window goes with its owner";
    });
    EXPECT_LE(growth, 2) << "GDI objects left by " << kCycles << " login frames";
}

// Without configuration, or without the data folder, the frame still starts and ends.
TEST_F(LoginWindowTest, StartsAndEndsWithoutConfigurationOrImages) {
    struct Case {
        const char* name;
        bool configured;
        const char* folder;
    } cases[] = {{"empty configuration", false, "."}, {"no data folder", true, ".."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = c.configured ? SampleConfiguration() : std::map<std::string, std::string>{};
        ::SetCurrentDirectoryA(c.folder);
        INT_PTR result =
            Run(table, {[&] { return Front() && Back() && ::IsWindowVisible(Front()); }, Do([&] {
                            HWND close = ::GetDlgItem(Front(), IDC_LOGIN_CLOSE);
                            RECT r = {};
                            ::GetClientRect(close, &r);
                            if (!c.configured) {
                                EXPECT_EQ(r.right, 0) << "buttons are 0 by 0";
                                EXPECT_EQ(r.bottom, 0);
                            } else {
                                EXPECT_EQ(ShownPixel(close, 5, 5), ::GetSysColor(COLOR_BTNFACE))
                                    << "the plain face without images";
                            }
                        }),
                        EndWithEscape()});
        EXPECT_EQ(result, IDCANCEL);
        ::SetCurrentDirectoryA(m_previousDirectory.c_str());
        ::SetCurrentDirectoryA(kSkinFolder);
    }
}

// ---- an install folder whose name the ANSI code page cannot write -----------------------------

// Set in the environment of the copy that the test starts from such a folder.
const wchar_t kCopyMark[] = L"LOGIN_TEST_RUNS_AS_COPY";

bool RunsAsCopy() {
    return ::GetEnvironmentVariableW(kCopyMark, nullptr, 0) > 0;
}

std::wstring ProgramPathW() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
    return path;
}

bool WritableInAnsi(const std::wstring& text) {
    BOOL lost = FALSE;
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr,
                          &lost);
    return !lost;
}

// Runs `command` from `folder` and returns its exit status, or -1.
DWORD RunAndWait(const std::wstring& program, std::wstring command, const std::wstring& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &process))
        return static_cast<DWORD>(-1);
    return testproc::ExitStatusOf(process, 120000);
}

// The launcher installed in a folder whose name holds characters that no ANSI code page has
// (Georgian, with Cyrillic and Chinese): the login background still loads from its data
// folder. A copy of this test program, started from such a folder, makes the check.
TEST(LoginBackgroundFolder, LoadsFromAFolderNameOutsideTheCodePage) {
    if (RunsAsCopy()) {
        CConfigStore::Instance().Reset({{"login_bg", "bg.png"}});
        CMainDlg login;
        Gdiplus::Bitmap direct(L"data\\bg.png");
        ASSERT_EQ(direct.GetLastStatus(), Gdiplus::Ok) << "the image beside the copy";
        const SIZE size = login.Background()->ImageSize();
        EXPECT_GT(size.cx, 0) << "the background did not load";
        EXPECT_EQ(size.cx, static_cast<LONG>(direct.GetWidth()));
        EXPECT_EQ(size.cy, static_cast<LONG>(direct.GetHeight()));
        return;
    }

    wchar_t temp[MAX_PATH] = L"";
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"launcher-\x10E5\x10D0\x10E0-\x0416-\x4E2D-" +
                                std::to_wstring(::GetCurrentProcessId());
    ASSERT_FALSE(WritableInAnsi(folder)) << "the folder name must lie outside the code page";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr) ||
                ::GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(::CreateDirectoryW((folder + L"\\data").c_str(), nullptr) ||
                ::GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring copy = folder + L"\\launcher-copy.exe";
    const std::wstring image = folder + L"\\data\\bg.png";
    ASSERT_TRUE(::CopyFileW(ProgramPathW().c_str(), copy.c_str(), FALSE));
    // From tests/win, the tests' working directory.
    ASSERT_TRUE(::CopyFileW(L"..\\..\\skin\\data\\login_bg.png", image.c_str(), FALSE));

    ::SetEnvironmentVariableW(kCopyMark, L"1");
    const DWORD status =
        RunAndWait(copy,
                   L"launcher-copy.exe --gtest_brief=1 "
                   L"--gtest_filter=LoginBackgroundFolder.LoadsFromAFolderNameOutsideTheCodePage",
                   folder);
    ::SetEnvironmentVariableW(kCopyMark, nullptr);
    EXPECT_EQ(status, 0u) << "the copy's check failed (its output is above)";

    ::DeleteFileW(image.c_str());
    ::DeleteFileW(copy.c_str());
    ::RemoveDirectoryW((folder + L"\\data").c_str());
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace
