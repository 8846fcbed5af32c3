// The browser host in a test dialog: creation from placeholders, the control's
// place, real navigations to a local server and to files, and the event sink
// driven with the arguments the control sends.
#include <windows.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <olectl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BrowserEvents.h"
#include "ImportHook.h"
#include "LocalHttpServer.h"
#include "RefreshSpy.h"
#include "ScriptHost.h"
#include "StandIns.h"
#include "Variants.h"
#include "browser/SimpleBrowser.h"
#include "test_browser_ids.h"
#include "winlib/Dialog.h"

namespace {

// One browser notification, copied while its message is handled. The texts are copies and stay
// readable afterwards; postData is just the pointer, so a test may compare it with null later but
// must not read through it.
struct Note {
    HWND from;
    UINT_PTR id;
    UINT code;
    std::string url, frame, headers, text;
    const BYTE* postData;
    int postDataSize;
    int progress, progressMax;
};

// The parent: records the browser notifications it receives.
class BrowserTestDialog : public CDialog {
  public:
    BrowserTestDialog() : CDialog(IDD_TEST_BROWSER) {}
    std::vector<Note> notes;

    // Takes down the browser's notification first, then lets CDialog process the message as usual,
    // so recording changes nothing in the dialog's behaviour.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY) {
            const auto* n = reinterpret_cast<const BrowserNotification*>(lParam);
            // Other controls send WM_NOTIFY too. The header is common to all such messages, so the
            // code can be read first; the fields behind it are touched only once the code is in
            // the range 1 to 9.
            if (n->hdr.code >= 1 && n->hdr.code <= 9) {
                // WM_NOTIFY carries the sender's control id twice, in wParam and in the header,
                // and the two have to agree.
                EXPECT_EQ(wParam, n->hdr.idFrom);
                notes.push_back(Note{n->hdr.hwndFrom, n->hdr.idFrom, n->hdr.code, n->url.str(),
                                     n->frame.str(), n->headers.str(), n->text.str(), n->postData,
                                     n->postDataSize, n->progress, n->progressMax});
            }
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

// The host with its exits observed: what reached OnBeforeNavigate2, and the
// client start instead of the real one (which ends the process).
class RecordingBrowser : public SimpleBrowser {
  public:
    // The arguments of one OnBeforeNavigate2 call. postNull is kept apart from post because an
    // empty vector alone could not tell a null pointer from a block of zero bytes.
    struct Before {
        std::string url, frame, headers;
        bool postNull;
        std::vector<BYTE> post;
    };
    std::vector<Before> befores;
    std::vector<std::pair<std::string, std::string>> launches;
    // The answer OnBeforeNavigate2 gives while a test wants a navigation stopped; it replaces the
    // base class's answer.
    bool cancel = false;

    // Records the call, runs the real handler so that the main page flag and the hand-off work as
    // in the program, and then returns the test's own choice in cancel.
    bool OnBeforeNavigate2(CString url, CString frame, const BYTE* postData, int postDataSize,
                           CString headers) override {
        Before before{url.str(), frame.str(), headers.str(), postData == nullptr, {}};
        // The bytes are copied during the call, so a test can compare them after the sender has
        // freed its array.
        if (postData) before.post.assign(postData, postData + postDataSize);
        befores.push_back(before);
        const bool handOff =
            SimpleBrowser::OnBeforeNavigate2(url, frame, postData, postDataSize, headers);
        EXPECT_FALSE(handOff);  // the hand-off never cancels
        return cancel;
    }
    using SimpleBrowser::AttachUIHandler;

  protected:
    // As a client that started, without ending the test.
    DWORD StartGameClient(const CString& clientPath, const CString& params) override {
        // ERROR_SUCCESS makes the base class go on as if the client had started, so the launch
        // parameters are kept and can be read with GetLaunchParams.
        launches.emplace_back(clientPath.str(), params.str());
        return ERROR_SUCCESS;
    }
};

// Gives a window's rectangle in the client coordinates of another window. A null source means
// screen coordinates, and the count of 2 converts the RECT as its two corner points: with the
// reference's client origin at screen (40, 50), a window at screen (45, 74) gets left 5 and top
// 24.
RECT RectIn(HWND window, HWND reference) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, reference, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Compares side by side, so that a failure names the side that is off.
void ExpectRect(const RECT& expected, const RECT& actual) {
    EXPECT_EQ(expected.left, actual.left);
    EXPECT_EQ(expected.top, actual.top);
    EXPECT_EQ(expected.right, actual.right);
    EXPECT_EQ(expected.bottom, actual.bottom);
}

// The buffer starts as empty text, so a failed call, such as one with a null window, yields "".
std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof(name));
    return name;
}

std::string TextOf(HWND window) {
    char text[64] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// The path the host is expected to start. The Program Files folder is asked from the system
// because it differs between machines; FALSE means the folder is not created if it is absent.
std::string ClientPath() {
    char folder[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE);
    return std::string(folder) + "\\plover\\webgame\\tarnwebgame.exe";
}

// A system without a Program Files folder, which Wine cannot be made into.
BOOL WINAPI NoSpecialFolder(HWND, LPSTR, int, BOOL) {
    return FALSE;
}

// A control that offers no event connection.
HRESULT STDMETHODCALLTYPE NoConnectionPoint(IConnectionPointContainer*, REFIID,
                                            IConnectionPoint** point) {
    // COM expects an out pointer to be null when the call fails, so the caller cannot pick up a
    // stale one.
    if (point) *point = nullptr;
    return CONNECT_E_NOCONNECTION;
}
const int kFindConnectionPointSlot = 4;  // after IUnknown's three and EnumConnectionPoints

// Fixture with a dialog holding the placeholders and a browser that is not created yet; each test
// creates it at the placeholder it is about.
class BrowserHost : public ::testing::Test {
  protected:
    void SetUp() override {
        // The flag belongs to the process and outlives a test. It is reset here and in TearDown,
        // since a value left at true would arm the hand-off in whatever test runs next.
        g_bMainPageSeen = false;
        ASSERT_TRUE(dialog.Create());
        // Left hidden: under Wine on a bare X server, hiding a shown window
        // waits two seconds for the server.
        dialog.SetWindowPos(nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    void TearDown() override { g_bMainPageSeen = false; }

    // A browser in place of the game window's placeholder.
    void CreateGameBrowser(const char* url = "about:blank") {
        // Position and size are given as x, y, width and height, so the host spans (5, 24) to
        // (305, 224) in the dialog.
        ASSERT_TRUE(browser.CreateFromPlaceholder(&dialog, 1012, url, 5, 24, 300, 200));
        ASSERT_NE(nullptr, browser.GetBrowser());
        ASSERT_NE(nullptr, browser.GetEventSink());
        // The condition stays false, so the pump runs for its full time and lets the events of the
        // start page arrive before the test goes on.
        PumpMessagesUntil([] { return false; }, 50);
    }

    // The control is looked up as a child of the host by its id, so the result is null as long as
    // the host has no control.
    HWND Control() const { return GetDlgItem(browser.m_hWnd, SimpleBrowser::kControlId); }

    // Declared first, so the COM apartment exists before the dialog and the browser and is left
    // after both are destroyed, since members are destroyed in reverse order.
    TestComApartment com;
    BrowserTestDialog dialog;
    RecordingBrowser browser;
};

TEST_F(BrowserHost, MissingPlaceholderKeepsOnlyTheUrl) {
    // No control of the dialog has the id 999, so creation fails before there is a window, yet the
    // start URL is already stored. The placeholder 1012 must still be the plain static control.
    EXPECT_FALSE(browser.CreateFromPlaceholder(&dialog, 999, "http://h/start", 0, 0, 50, 50));
    EXPECT_EQ(nullptr, browser.GetSafeHwnd());
    EXPECT_EQ(nullptr, browser.GetBrowser());
    EXPECT_EQ("http://h/start", browser.GetStartUrl().str());
    EXPECT_EQ("Static", ClassOf(dialog.GetDlgItem(1012)));
}

TEST_F(BrowserHost, GameBrowserTakesThePlaceholdersPlaceAndFillsTheParent) {
    CreateGameBrowser();
    HWND host = browser.m_hWnd;
    // The host answers to the placeholder's id, so code that looks up 1012 in the dialog now finds
    // the browser.
    EXPECT_EQ(host, dialog.GetDlgItem(1012));
    EXPECT_EQ("dd", TextOf(host));
    // WS_POPUP is in the mask though not in the expected value, so the check also fails if the
    // host were a popup window.
    EXPECT_EQ(static_cast<LONG_PTR>(WS_CHILD | WS_VISIBLE),
              GetWindowLongPtrA(host, GWL_STYLE) & (WS_CHILD | WS_VISIBLE | WS_POPUP));
    ExpectRect({5, 24, 305, 224}, RectIn(host, dialog.m_hWnd));

    HWND control = Control();
    ASSERT_NE(nullptr, control);
    EXPECT_EQ(host, GetParent(control));
    EXPECT_EQ("dd", TextOf(control));
    // The style bit is tested instead of IsWindowVisible, which would report false here because
    // the dialog itself stays hidden.
    EXPECT_TRUE(GetWindowLongPtrA(control, GWL_STYLE) & WS_VISIBLE);
    // For this id the control takes the size of the dialog's client area, not that of the 300 by
    // 200 host. It starts at (0, 0) of the host, so the two rectangles can be compared directly.
    const RECT client = dialog.GetClientRect();
    ExpectRect(client, RectIn(control, host));
    EXPECT_FALSE(browser.PreTranslateMessage(nullptr));
}

TEST_F(BrowserHost, ControlFillsTheHostAfterEveryResize) {
    CreateGameBrowser();
    browser.MoveWindow(0, 0, 640, 400);
    ExpectRect({0, 0, 640, 400}, RectIn(Control(), browser.m_hWnd));
    // The host's own position changes as well, but the control is placed relative to the host and
    // so stays at (0, 0), with the new width and height.
    browser.MoveWindow(10, 10, 200, 100);
    ExpectRect({0, 0, 200, 100}, RectIn(Control(), browser.m_hWnd));
}

TEST_F(BrowserHost, LoginBrowserTakesScreenCoordinatesAndDropsTheCaption) {
    // For id 1001 the position is in screen coordinates, so the dialog's client origin is added to
    // the wanted offset. Seen from the dialog, the host then spans (7, 9) to (327, 189), from 7 +
    // 320 and 9 + 180.
    POINT origin = {0, 0};
    ClientToScreen(dialog.m_hWnd, &origin);
    ASSERT_TRUE(browser.CreateFromPlaceholder(&dialog, 1001, "about:blank", origin.x + 7,
                                              origin.y + 9, 320, 180));
    ExpectRect({7, 9, 327, 189}, RectIn(browser.m_hWnd, dialog.m_hWnd));
    EXPECT_EQ(0, GetWindowLongPtrA(dialog.m_hWnd, GWL_STYLE) & WS_CAPTION);

    const RECT window = dialog.GetWindowRect();
    // Left and top come from the dialog's screen position, right and bottom from its size. A
    // dialog at (40, 50) that is 400 wide and 300 high gives {60, 70, 350, 100}.
    const RECT expected = {window.left + 20, window.top + 20, window.right - window.left - 50,
                           window.bottom - window.top - 200};
    ExpectRect(expected, RectIn(Control(), browser.m_hWnd));
}

TEST_F(BrowserHost, OtherIdsUseTheDefaultControlRect) {
    ASSERT_TRUE(browser.CreateFromPlaceholder(&dialog, IDC_TEST_BROWSER_OTHER, "about:blank", 0, 0,
                                              700, 700));
    // The rectangle is fixed and does not depend on the 700 by 700 size the host was given.
    ExpectRect({10, 20, 600, 600}, RectIn(Control(), browser.m_hWnd));
}

TEST_F(BrowserHost, NavigationsReachTheHandlerAndTheServer) {
    LocalHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string start = server.BaseUrl() + "/start.html";
    CreateGameBrowser(start.c_str());
    // The start page is navigated to during creation, and its event has arrived by the time
    // CreateGameBrowser returns.
    ASSERT_FALSE(browser.befores.empty());
    EXPECT_EQ(start, browser.befores[0].url);
    EXPECT_EQ("", browser.befores[0].frame);
    EXPECT_EQ("", browser.befores[0].headers);
    EXPECT_TRUE(browser.befores[0].postNull);
    EXPECT_TRUE(PumpMessagesUntil(
        [&] {
            // rfind with position 0 tests for a prefix. The blank after the path belongs to it, so
            // "GET /start.html HTTP/1.1" matches while a longer path starting with the same
            // letters does not.
            for (const std::string& line : server.RequestLines())
                if (line.rfind("GET /start.html ", 0) == 0) return true;
            return false;
        },
        5000));

    const std::string next = server.BaseUrl() + "/next.html";
    browser.Navigate(next.c_str());
    PumpMessagesUntil([&] { return browser.befores.size() >= 2; }, 2000);
    // Exactly two records mean that one navigation raises the event once; a repeated event would
    // fail here.
    ASSERT_EQ(2u, browser.befores.size());
    EXPECT_EQ(next, browser.befores[1].url);
}

TEST_F(BrowserHost, CancelledNavigationMakesNoRequest) {
    LocalHttpServer server;
    CreateGameBrowser();
    // Set after creation, so that the blank start page is not cancelled along with the navigation
    // under test.
    browser.cancel = true;
    const std::string url = server.BaseUrl() + "/cancelled.html";
    browser.Navigate(url.c_str());
    // The emptiness test comes first because back() must not be called on an empty vector. The
    // last URL is compared, not the count, since the record of the start page may already be in
    // the list.
    PumpMessagesUntil([&] { return !browser.befores.empty() && browser.befores.back().url == url; },
                      2000);
    // An empty request list right after the event would prove nothing, so the test gives a request
    // that was sent anyway time to reach the server.
    PumpMessagesUntil([] { return false; }, 700);
    EXPECT_EQ(url, browser.befores.back().url);
    EXPECT_TRUE(server.RequestLines().empty());
}

TEST_F(BrowserHost, FileNavigationsArriveAsTheControlGivesThem) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns the folder with its trailing backslash, so the name is appended
    // directly. The test does not create the file: the event comes before the page is loaded.
    const std::string path = std::string(temp) + "browser-test-page.html";
    CreateGameBrowser();
    // Drops the record of the blank start page, so that the indexes below count just this test's
    // navigations.
    browser.befores.clear();
    browser.Navigate(path.c_str());
    PumpMessagesUntil([&] { return !browser.befores.empty(); }, 2000);
    ASSERT_EQ(1u, browser.befores.size());
    EXPECT_EQ(path, browser.befores[0].url);

    browser.Navigate("file:///C:/browser-test/x.html");
    PumpMessagesUntil([&] { return browser.befores.size() >= 2; }, 2000);
    ASSERT_EQ(2u, browser.befores.size());
    // The control turns a file URL into a plain path: the scheme is gone and the slashes have
    // become backslashes. Code that recognises a local page has to expect this form.
    EXPECT_EQ("C:\\browser-test\\x.html", browser.befores[1].url);
}

// Real navigations through the control, one process: the flag and the client start.
TEST_F(BrowserHost, HandOffAfterTheMainPage) {
    LocalHttpServer server;
    CreateGameBrowser();
    const std::string base = server.BaseUrl();
    // The steps run in order and share the flag. The first has a fragment but comes before the
    // main page, the second sets the flag, the third has no fragment, and the last has both and
    // starts the client.
    struct Step {
        std::string url;
        bool flagAfter;
        bool starts;
    } steps[] = {
        {base + "/a/b.html#x", false, false},
        {"C:\\g\\web\\main.html", true, false},
        {base + "/g/start.html", true, false},
        {base + "/g/start.html#a\"b", true, false},  // would change the command line
        {base + "/g/start.html#abc", true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.url);
        // The count before the step lets the wait notice the new event and lets the check below
        // demand exactly one.
        const size_t before = browser.befores.size();
        browser.Navigate(step.url.c_str());
        PumpMessagesUntil([&] { return browser.befores.size() > before; }, 2000);
        ASSERT_EQ(before + 1, browser.befores.size());
        EXPECT_EQ(step.url, browser.befores.back().url);
        EXPECT_EQ(step.flagAfter, g_bMainPageSeen);
        // The list is not cleared between steps, so the count is a total: it stays 0 up to the
        // fourth step and is 1 after the last.
        EXPECT_EQ(step.starts ? 1u : 0u, browser.launches.size());
    }
    ASSERT_EQ(1u, browser.launches.size());
    EXPECT_EQ(ClientPath(), browser.launches[0].first);
    // The parameter text is the fragment, a bar, and the address up to and including its last
    // slash: ".../g/start.html#abc" becomes "abc|.../g/".
    EXPECT_EQ("abc|" + base + "/g/", browser.launches[0].second);
    EXPECT_EQ("abc|" + base + "/g/", browser.GetLaunchParams().str());
}

// The flag is the process's: the login browser reaching the main page arms the
// hand-off for the game browser, which then starts the client alone.
TEST_F(BrowserHost, GameBrowserHandsOffAfterTheLoginBrowserSawTheMainPage) {
    LocalHttpServer server;
    // A local object, so it is destroyed while the dialog and the COM apartment of the fixture
    // still exist.
    RecordingBrowser login;
    POINT origin = {0, 0};
    ClientToScreen(dialog.m_hWnd, &origin);
    ASSERT_TRUE(login.CreateFromPlaceholder(&dialog, 1001, "about:blank", origin.x + 5,
                                            origin.y + 5, 100, 60));
    CreateGameBrowser();
    // Sends one navigation through the given host and waits for its event; one navigation must add
    // exactly one record, carrying the same URL.
    auto navigate = [](RecordingBrowser& host, const std::string& url) {
        const size_t before = host.befores.size();
        host.Navigate(url.c_str());
        PumpMessagesUntil([&] { return host.befores.size() > before; }, 2000);
        ASSERT_EQ(before + 1, host.befores.size());
        EXPECT_EQ(url, host.befores.back().url);
    };
    const std::string start = server.BaseUrl() + "/g/start.html#abc";
    navigate(browser, start);  // not armed yet
    EXPECT_TRUE(browser.launches.empty());
    // The login browser sets the flag but starts nothing itself, as this address has no fragment.
    navigate(login, "C:\\g\\web\\main.html");
    EXPECT_TRUE(g_bMainPageSeen);
    EXPECT_TRUE(login.launches.empty());
    // The same address as before, now with the flag set: the flag alone makes the difference
    // between no start and one.
    navigate(browser, start);
    ASSERT_EQ(1u, browser.launches.size());
    EXPECT_EQ(ClientPath(), browser.launches[0].first);
    EXPECT_EQ("abc|" + server.BaseUrl() + "/g/", browser.launches[0].second);
    EXPECT_TRUE(login.launches.empty());
    EXPECT_TRUE(login.GetLaunchParams().IsEmpty());
}

// The real client start: a browser whose client is the stand-in program.
class BrowserWithClient : public SimpleBrowser {
  public:
    explicit BrowserWithClient(std::string client) : m_client(std::move(client)) {}

  protected:
    // Replaces nothing but the path, so the real StartGameClient runs and launches the program
    // given to the constructor.
    CString ClientPath() const override { return CString(m_client); }

  private:
    std::string m_client;
};

// The real hand-off, in a child process: the client starts with the parameter text and the
// launcher ends with status 1.
TEST_F(BrowserHost, StartedClientEndsTheProcessWithStatusOne) {
    standin::Program client("browser-test-client", "tarnwebgame.exe");
    ASSERT_TRUE(client.Ready());
    client.Forget();
    // The statement runs in a child process, so the launcher's exit does not end the test program.
    // The address holds both "web\main" and a fragment, so the first navigation sets the flag and
    // hands off at once, during creation. The exit code 7 could not be mistaken for the expected
    // 1.
    EXPECT_EXIT(
        {
            BrowserWithClient real(client.Path());
            real.CreateFromPlaceholder(&dialog, IDC_TEST_BROWSER_OTHER,
                                       "http://127.0.0.1:9/web\\main/s.html#abc", 0, 0, 100, 100);
            std::exit(7);  // not reached when the hand-off ran
        },
        ::testing::ExitedWithCode(1), "");
    // The client runs on its own; its record comes a little later.
    PumpMessagesUntil([&] { return !client.Calls().empty(); }, 5000);
    ASSERT_EQ(1u, client.Calls().size());
    // The whole parameter text arrives as a single argument, cut after the address's last slash in
    // the same way as in the recorded launches.
    EXPECT_EQ((std::vector<std::string>{"abc|http://127.0.0.1:9/web\\main/"}), client.Arguments());
}

// Without the Program Files folder nothing starts, and no parameter text is kept: the
// parameters are only those of a client that really started.
TEST_F(BrowserHost, NoProgramFilesFolderStartsNothingAndKeepsNoParameters) {
    // The browser is created before the hook is installed, so creating the control still works
    // with the system's real folders.
    CreateGameBrowser();
    testhook::ImportHook<decltype(&::SHGetSpecialFolderPathA)> noFolder(
        "shell32.dll", "SHGetSpecialFolderPathA", &NoSpecialFolder);
    ASSERT_TRUE(noFolder.Installed());
    // The handler is called directly, without a navigation. This one address sets the flag and
    // asks for a start; the flag stays set although the start fails, and the navigation is not
    // cancelled.
    EXPECT_FALSE(browser.OnBeforeNavigate2("http://h/web\\main/start.html#go", "", nullptr, 0, ""));
    EXPECT_TRUE(g_bMainPageSeen);
    EXPECT_TRUE(browser.launches.empty());
    EXPECT_TRUE(browser.GetLaunchParams().IsEmpty()) << browser.GetLaunchParams().str();
}

// A browser whose events cannot be connected would show pages without commands or hand-off:
// its creation fails instead, and nothing of it is left.
TEST_F(BrowserHost, FailedEventConnectionIsAFailedCreation) {
    CreateGameBrowser();  // a first control, whose class's interface table is patched
    IConnectionPointContainer* points = nullptr;
    // The interface is fetched from the first control because its table of methods is shared by
    // later controls of the same class; patching a slot there also affects the control that
    // "second" creates.
    ASSERT_EQ(S_OK, browser.GetBrowser()->QueryInterface(IID_IConnectionPointContainer,
                                                         reinterpret_cast<void**>(&points)));
    {
        // The patch lives in this inner block, and "second" is declared after it, so that browser
        // is destroyed while the patch object still exists.
        testhook::SlotPatch noEvents(testhook::MethodSlot(points, kFindConnectionPointSlot),
                                     reinterpret_cast<void*>(&NoConnectionPoint));
        RecordingBrowser second;
        EXPECT_FALSE(second.CreateFromPlaceholder(&dialog, IDC_TEST_BROWSER_OTHER, "about:blank", 0,
                                                  0, 100, 100));
        EXPECT_EQ(nullptr, second.GetSafeHwnd());
        EXPECT_EQ(nullptr, second.GetBrowser());
        EXPECT_EQ(nullptr, second.GetEventSink());
        // The id finds no window at all: the failed host is gone, and the placeholder it had
        // replaced does not come back.
        EXPECT_EQ(nullptr, dialog.GetDlgItem(IDC_TEST_BROWSER_OTHER));
        // Gives a late event from the failed control the chance to arrive, which the check after
        // it would catch.
        PumpMessagesUntil([] { return false; }, 100);
        EXPECT_TRUE(second.befores.empty());
    }
    points->Release();
    EXPECT_NE(nullptr, browser.GetEventSink());  // the first browser is untouched
}

TEST_F(BrowserHost, HostWithoutParentNeverHandsOff) {
    // This browser is never created and so has no parent. The address would set the flag and start
    // the client in a created browser, as the test without a Program Files folder shows for the
    // flag; here it does neither.
    RecordingBrowser loose;
    EXPECT_FALSE(loose.OnBeforeNavigate2("http://h/web\\main/s#go", "", nullptr, 0, ""));
    EXPECT_FALSE(g_bMainPageSeen);
    EXPECT_TRUE(loose.launches.empty());
}

// ---- the event sink, called as the control calls it ----

using testevents::ByRef;
using testevents::Dispatch;
using testevents::Fire;
using testvar::Number;
using testvar::Text;

// The seven arguments of BeforeNavigate2 as the control builds them.
struct BeforeNavigateArgs {
    VARIANT url, flags, frame, postData, headers;
    // 77 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a test can tell an argument the
    // sink wrote from one it left alone.
    VARIANT_BOOL cancel = 77;

    BeforeNavigateArgs() {
        url = Text(L"http://h/page.html");
        flags = Number(0);
        frame = Text(L"");
        // An empty variant stands for a navigation without post data, which differs from an array
        // of zero bytes.
        VariantInit(&postData);
        headers = Text(L"");
    }
    // The struct owns its texts and the array; clearing the variants frees them.
    ~BeforeNavigateArgs() {
        for (VARIANT* v : {&url, &flags, &frame, &postData, &headers}) VariantClear(v);
    }
    // Replaces the post data with a byte array of exactly count elements. The count is passed in
    // because the bytes may contain zeros, and 0 makes an array without elements. The array then
    // belongs to postData and is freed with it.
    void SetPostBytes(const char* bytes, ULONG count) {
        VariantClear(&postData);
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, count);
        void* data = nullptr;
        SafeArrayAccessData(array, &data);
        memcpy(data, bytes, count);
        SafeArrayUnaccessData(array);
        V_VT(&postData) = VT_ARRAY | VT_UI1;
        V_ARRAY(&postData) = array;
    }
    // Lists the arguments in the event's documented order, with the post data at index 4. Apart
    // from the source they point into this object, so it has to outlive the Fire call, and the
    // list itself is not to be cleared.
    std::vector<VARIANT> Build(IDispatch* source) {
        VARIANT cancelRef;
        // By reference, so what the sink writes lands in the member cancel, where the test reads
        // it.
        V_VT(&cancelRef) = VT_BYREF | VT_BOOL;
        V_BOOLREF(&cancelRef) = &cancel;
        return {Dispatch(source), ByRef(&url),     ByRef(&flags), ByRef(&frame),
                ByRef(&postData), ByRef(&headers), cancelRef};
    }
};

class BrowserEvents : public BrowserHost {
  protected:
    void SetUp() override {
        BrowserHost::SetUp();
        CreateGameBrowser();
        // The control's own IDispatch is the source of top-level events. The sink tells the page
        // itself from its frames by this source, so the tests pass topLevel for the one and
        // frameDocument for the other.
        ASSERT_EQ(S_OK, browser.GetBrowser()->QueryInterface(IID_IDispatch,
                                                             reinterpret_cast<void**>(&topLevel)));
        // A borrowed pointer with no reference added; a test that uses it beyond the host's life
        // has to add its own.
        sink = browser.GetEventSink();
        // The blank start page has already raised events; clearing both lists lets the tests count
        // from zero.
        browser.befores.clear();
        dialog.notes.clear();
    }
    void TearDown() override {
        // Null if SetUp stopped before the query succeeded.
        if (topLevel) topLevel->Release();
        BrowserHost::TearDown();
    }

    IDispatch* topLevel = nullptr;
    IDispatch* sink = nullptr;
    CDispatchImpl_Hooker frameDocument;  // any other object stands for a frame
};

TEST_F(BrowserEvents, BeforeNavigate2TakesArgumentsApartAndWritesCancel) {
    {
        BeforeNavigateArgs args;
        // The constructor already put a text here, which has to be freed before the variant is
        // overwritten.
        VariantClear(&args.frame);
        args.frame = Text(L"_blank");
        VariantClear(&args.headers);
        args.headers = Text(L"X-Test: 1\r\n");
        args.SetPostBytes("a=1", 3);
        EXPECT_EQ(S_OK, Fire(sink, DISPID_BEFORENAVIGATE2, args.Build(topLevel)));
        ASSERT_EQ(1u, browser.befores.size());
        const RecordingBrowser::Before& b = browser.befores[0];
        EXPECT_EQ("http://h/page.html", b.url);
        EXPECT_EQ("_blank", b.frame);
        EXPECT_EQ("X-Test: 1\r\n", b.headers);
        EXPECT_FALSE(b.postNull);
        EXPECT_EQ((std::vector<BYTE>{'a', '=', '1'}), b.post);
        // The argument began as 77, so FALSE here means the sink wrote its answer and did not just
        // leave the variable alone.
        EXPECT_EQ(VARIANT_FALSE, args.cancel);
    }
    {
        BeforeNavigateArgs args;
        browser.cancel = true;
        Fire(sink, DISPID_BEFORENAVIGATE2, args.Build(topLevel));
        EXPECT_EQ(VARIANT_TRUE, args.cancel);
        browser.cancel = false;
    }
    EXPECT_TRUE(dialog.notes.empty());  // no notification for BeforeNavigate2
}

TEST_F(BrowserEvents, PostDataOfEveryShape) {
    struct Case {
        const char* what;
        int kind;  // 0 empty, 1 zero-byte array, 2 three bytes, 3 a string, 4 not by reference
        bool postNull;
        size_t size;
    } cases[] = {
        {"no post data", 0, true, 0},           {"empty array", 1, true, 0},
        {"three bytes", 2, false, 3},           {"a string, not an array", 3, true, 0},
        {"array not by reference", 4, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeforeNavigateArgs args;
        if (c.kind == 1) args.SetPostBytes("", 0);
        // The zero in the middle makes a length taken from text end at 1; the expected 3 can come
        // only from the array's bounds.
        if (c.kind == 2 || c.kind == 4) args.SetPostBytes("\x01\x00\xff", 3);
        if (c.kind == 3) args.postData = Text(L"abc");
        std::vector<VARIANT> built = args.Build(topLevel);
        // Puts the array itself in place of the reference to it. The control passes the post data
        // by reference, so an array in any other form counts as none.
        if (c.kind == 4) built[4] = args.postData;
        browser.befores.clear();
        Fire(sink, DISPID_BEFORENAVIGATE2, built);
        ASSERT_EQ(1u, browser.befores.size());
        EXPECT_EQ(c.postNull, browser.befores[0].postNull);
        // For a null pointer nothing is copied, so the size stays 0 in those cases.
        EXPECT_EQ(c.size, browser.befores[0].post.size());
    }
}

TEST_F(BrowserEvents, FramesAndOddArgumentsDoNotReachTheHandOff) {
    BeforeNavigateArgs frameArgs;
    // The first source is another object and the second is null; neither is the control itself, so
    // both count as not top-level.
    Fire(sink, DISPID_BEFORENAVIGATE2, frameArgs.Build(&frameDocument));
    Fire(sink, DISPID_BEFORENAVIGATE2, frameArgs.Build(nullptr));
    EXPECT_TRUE(browser.befores.empty());
    EXPECT_EQ(77, frameArgs.cancel);  // untouched

    // A URL of another type is empty text; too few arguments read as absent.
    BeforeNavigateArgs numberUrl;
    VariantClear(&numberUrl.url);
    numberUrl.url = Number(5);
    Fire(sink, DISPID_BEFORENAVIGATE2, numberUrl.Build(topLevel));
    // Just the source is present. It is the control, so the handler is still called, with empty
    // texts and no post data.
    std::vector<VARIANT> shortArgs = {Dispatch(topLevel)};
    Fire(sink, DISPID_BEFORENAVIGATE2, shortArgs);
    ASSERT_EQ(2u, browser.befores.size());
    EXPECT_EQ("", browser.befores[0].url);
    EXPECT_EQ("", browser.befores[1].url);
    EXPECT_TRUE(browser.befores[1].postNull);

    // Without arguments there is no source either, so the event cannot count as top-level; the
    // call succeeds and the count below stays at 2. The next call passes no parameter block at
    // all.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK, sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &none,
                                 nullptr, nullptr, nullptr));
    EXPECT_EQ(S_OK, sink->Invoke(DISPID_NAVIGATECOMPLETE2, IID_NULL, 0, DISPATCH_METHOD, nullptr,
                                 nullptr, nullptr, nullptr));
    EXPECT_EQ(2u, browser.befores.size());
}

TEST_F(BrowserEvents, TopLevelNavigateCompleteRegistersAndNotifies) {
    CDispatchImpl_Hooker* external = browser.GetUIHandler()->External();
    VARIANT url = Text(L"http://h/frame.html");
    // A frame's completion neither notifies the parent nor registers the host as owner of the
    // script object.
    Fire(sink, DISPID_NAVIGATECOMPLETE2, {Dispatch(&frameDocument), ByRef(&url)});
    EXPECT_TRUE(dialog.notes.empty());
    EXPECT_EQ(nullptr, external->Owner());
    VariantClear(&url);

    url = Text(L"http://h/top.html");
    Fire(sink, DISPID_NAVIGATECOMPLETE2, {Dispatch(topLevel), ByRef(&url)});
    ASSERT_EQ(1u, dialog.notes.size());
    EXPECT_EQ(SimpleBrowser::kNotifyNavigateComplete2, dialog.notes[0].code);
    EXPECT_EQ("http://h/top.html", dialog.notes[0].url);
    EXPECT_EQ(static_cast<void*>(&browser), external->Owner());
    VariantClear(&url);

    // A URL that is not text is reported as empty, but the notification is still sent.
    VARIANT wrong = Number(3);
    Fire(sink, DISPID_NAVIGATECOMPLETE2, {Dispatch(topLevel), ByRef(&wrong)});
    ASSERT_EQ(2u, dialog.notes.size());
    EXPECT_EQ("", dialog.notes[1].url);
}

// The first top-level document is remembered; each later one reloads once,
// and the reload's own completion reloads nothing. The reloads are counted
// where they reach the control.
TEST_F(BrowserEvents, DocumentCompleteReloadsOncePerNavigation) {
    RefreshSpy reloads(browser.GetBrowser());
    ASSERT_TRUE(reloads.Watching());
    VARIANT first = Text(L"http://h/first.html");
    VARIANT second = Text(L"http://h/second.html");
    auto complete = [&](IDispatch* source, VARIANT* url) {
        Fire(sink, DISPID_DOCUMENTCOMPLETE, {Dispatch(source), ByRef(url)});
    };
    auto navigated = [&](VARIANT* url) {
        Fire(sink, DISPID_NAVIGATECOMPLETE2, {Dispatch(topLevel), ByRef(url)});
    };

    // Follows the control's order of events, NavigateComplete2 before DocumentComplete. The
    // frame's completion comes first, to show that it does not become the remembered first page.
    navigated(&first);
    complete(&frameDocument, &first);
    EXPECT_TRUE(browser.GetFirstUrl().IsEmpty());
    complete(topLevel, &first);
    EXPECT_EQ("http://h/first.html", browser.GetFirstUrl().str());
    EXPECT_EQ(0, RefreshSpy::Count());

    navigated(&second);
    complete(topLevel, &second);
    EXPECT_EQ(1, RefreshSpy::Count());
    // The reload has used up what NavigateComplete2 allowed. Without that rule, the reload's
    // completion would start another reload and so on without end.
    complete(topLevel, &second);  // the reload completes
    complete(topLevel, &second);
    EXPECT_EQ(1, RefreshSpy::Count());
    complete(&frameDocument, &second);
    EXPECT_EQ(1, RefreshSpy::Count());

    // Returning to the first address is a later navigation like any other: it reloads, and the
    // remembered URL stays as it was.
    navigated(&first);
    complete(topLevel, &first);
    EXPECT_EQ(2, RefreshSpy::Count());
    EXPECT_EQ("http://h/first.html", browser.GetFirstUrl().str());

    std::vector<Note> completions;
    for (const Note& n : dialog.notes)
        if (n.code == SimpleBrowser::kNotifyDocumentComplete) completions.push_back(n);
    // Five of the seven completions came from the top level: one for the first page, three for the
    // second, and one for the return. The two from the frame are not reported.
    ASSERT_EQ(5u, completions.size());  // top-level ones only
    EXPECT_EQ("http://h/first.html", completions[0].url);
    EXPECT_EQ("http://h/second.html", completions[1].url);
    VariantClear(&first);
    VariantClear(&second);
}

// A page that answered a form is not reloaded: the reload would send the form again (a second
// login or purchase) or make the control ask whether to. Every other later page still is.
TEST_F(BrowserEvents, PageThatAnsweredAFormIsNotReloaded) {
    RefreshSpy reloads(browser.GetBrowser());
    ASSERT_TRUE(reloads.Watching());
    // Sends BeforeNavigate2 for the address. A null post leaves the post data empty, while ""
    // makes an array of zero bytes, and the two must be told apart.
    auto before = [&](IDispatch* source, const wchar_t* address, const char* post) {
        BeforeNavigateArgs args;
        VariantClear(&args.url);
        args.url = Text(address);
        if (post) args.SetPostBytes(post, static_cast<ULONG>(strlen(post)));
        Fire(sink, DISPID_BEFORENAVIGATE2, args.Build(source));
    };
    // The two events of a page that has arrived. It sends no BeforeNavigate2, so a test can let a
    // page arrive after a navigation that was cancelled.
    auto arrive = [&](const wchar_t* address) {
        VARIANT url = Text(address);
        Fire(sink, DISPID_NAVIGATECOMPLETE2, {Dispatch(topLevel), ByRef(&url)});
        Fire(sink, DISPID_DOCUMENTCOMPLETE, {Dispatch(topLevel), ByRef(&url)});
        VariantClear(&url);
    };
    auto navigate = [&](const wchar_t* address, const char* post) {
        before(topLevel, address, post);
        arrive(address);
    };
    navigate(L"http://h/login.html", nullptr);
    EXPECT_EQ(0, RefreshSpy::Count());  // the first page is only remembered
    navigate(L"http://h/welcome.html", "user=a&pass=b");
    EXPECT_EQ(0, RefreshSpy::Count()) << "answer to a form";
    navigate(L"http://h/next.html", nullptr);
    EXPECT_EQ(1, RefreshSpy::Count());
    // The handler gets a null pointer for an empty array, as PostDataOfEveryShape shows, so
    // whether a page answers a form cannot be decided from that pointer.
    navigate(L"http://h/empty-form.html", "");
    EXPECT_EQ(1, RefreshSpy::Count()) << "a form without fields is a form all the same";

    // A form sent inside a frame, or one whose navigation was cancelled, does not make the
    // next top-level page a form's answer.
    before(&frameDocument, L"http://h/frame-form.html", "q=1");
    navigate(L"http://h/after.html", nullptr);
    EXPECT_EQ(2, RefreshSpy::Count());
    browser.cancel = true;
    // The form's navigation is refused, so the page that arrives next is not its answer and is
    // reloaded, which raises the count from 2 to 3.
    before(topLevel, L"http://h/cancelled-form.html", "q=2");
    browser.cancel = false;
    arrive(L"http://h/again.html");
    EXPECT_EQ(3, RefreshSpy::Count());
}

TEST_F(BrowserEvents, OtherEventsNotifyWhateverTheirSource) {
    // One event with its arguments and the notification expected from it. The sources given are a
    // frame, the control or none, as these events are passed on without looking at the source.
    struct Case {
        const char* what;
        DISPID event;
        std::vector<VARIANT> args;
        UINT code;
        int progress, progressMax;
        const char* text;
    } cases[] = {
        {"download begin", DISPID_DOWNLOADBEGIN, {}, 2, 0, 0, ""},
        {"progress", DISPID_PROGRESSCHANGE, {Number(50), Number(100)}, 3, 50, 100, ""},
        {"progress, odd types", DISPID_PROGRESSCHANGE, {Text(L"x"), Text(L"7")}, 3, 0, 7, ""},
        {"download complete", DISPID_DOWNLOADCOMPLETE, {}, 4, 0, 0, ""},
        {"status text", DISPID_STATUSTEXTCHANGE, {Text(L"Loading...")}, 6, 0, 0, "Loading..."},
        {"status, not text", DISPID_STATUSTEXTCHANGE, {Number(1)}, 6, 0, 0, ""},
        {"title", DISPID_TITLECHANGE, {Text(L"Game")}, 7, 0, 0, "Game"},
        {"print template",
         DISPID_PRINTTEMPLATEINSTANTIATION,
         {Dispatch(&frameDocument)},
         8,
         0,
         0,
         ""},
        {"print teardown", DISPID_PRINTTEMPLATETEARDOWN, {Dispatch(topLevel)}, 9, 0, 0, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that the event has to produce exactly one notification of its
        // own.
        dialog.notes.clear();
        EXPECT_EQ(S_OK, Fire(sink, c.event, c.args));
        ASSERT_EQ(1u, dialog.notes.size());
        const Note& n = dialog.notes[0];
        EXPECT_EQ(c.code, n.code);
        EXPECT_EQ(browser.m_hWnd, n.from);
        EXPECT_EQ(1012u, n.id);
        EXPECT_EQ(c.progress, n.progress);
        EXPECT_EQ(c.progressMax, n.progressMax);
        // Together with the checks below, this pins down the whole notification: fields the event
        // does not supply are empty, zero or null.
        EXPECT_EQ(c.text, n.text);
        EXPECT_EQ("", n.url);
        EXPECT_EQ("", n.frame);
        EXPECT_EQ("", n.headers);
        EXPECT_EQ(nullptr, n.postData);
        EXPECT_EQ(0, n.postDataSize);
        // Only texts are freed. The variants with objects are skipped, because clearing one would
        // release a reference to the object.
        for (VARIANT& v : c.args)
            if (V_VT(&v) == VT_BSTR) VariantClear(&v);
    }

    dialog.notes.clear();
    // Events the sink does not handle still succeed, and the parent hears nothing of them.
    EXPECT_EQ(S_OK, Fire(sink, 271 /* NavigateError */, {}));
    EXPECT_EQ(S_OK, Fire(sink, -5501, {}));
    EXPECT_TRUE(dialog.notes.empty());
}

// A document as MSHTML makes one: it keeps the handler it is given.
class FakeDocument : public IDispatch, public ICustomDoc {
  public:
    explicit FakeDocument(bool custom) : m_custom(custom) {}
    ~FakeDocument() {
        if (handler) handler->Release();
    }
    IDocHostUIHandler* handler = nullptr;
    // Starts at 1 for the test that holds the object. Release only counts and does not delete, as
    // the object lives on the test's stack, and a test can read here whether a reference was left
    // behind.
    LONG refs = 1;

    // Offers ICustomDoc only if built with custom set. Both bases derive from IUnknown, so the
    // cast to IDispatch picks one of them, and a query for IUnknown gives the same pointer each
    // time.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch)
            *ppv = static_cast<IDispatch*>(this);
        else if (m_custom && riid == __uuidof(ICustomDoc))
            *ppv = static_cast<ICustomDoc*>(this);
        else
            return E_NOINTERFACE;
        ++refs;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetUIHandler(IDocHostUIHandler* pUIHandler) override {
        // The new handler is referenced before the old one is released, so setting the same
        // handler twice cannot drop its count to zero in between.
        if (pUIHandler) pUIHandler->AddRef();
        if (handler) handler->Release();
        handler = pUIHandler;
        return S_OK;
    }

  private:
    bool m_custom;
};

TEST_F(BrowserEvents, DocumentsThatTakeAHandlerGetTheHostsOwn) {
    FakeDocument document(true);
    browser.AttachUIHandler(&document);
    EXPECT_EQ(static_cast<IDocHostUIHandler*>(browser.GetUIHandler()), document.handler);
    EXPECT_EQ(1, document.refs);  // no reference of the document is kept

    // A document without ICustomDoc gets no handler, and the failed query leaves its count at 1.
    FakeDocument plain(false);
    browser.AttachUIHandler(&plain);
    EXPECT_EQ(nullptr, plain.handler);
    EXPECT_EQ(1, plain.refs);
    // A null document has to be accepted; the test passes here simply by coming back from the
    // call.
    browser.AttachUIHandler(nullptr);
}

// The command the page calls: it answers with the control id of the host that owns the script
// object, or "none" without an owner. The text is static so that the returned pointer stays valid
// after the call, until the next one overwrites it.
const char* HostId(void* owner, const char* const*, int) {
    static std::string id;
    id = owner ? std::to_string(static_cast<SimpleBrowser*>(owner)->GetDlgCtrlID()) : "none";
    return id.c_str();
}

// A page's script reaches commands of the host that shows it, through the
// object the document host handler gives out as window.external.
TEST_F(BrowserEvents, PageScriptReachesCommandsOfItsHost) {
    CDocHostUIHandler* handler = browser.GetUIHandler();
    ASSERT_TRUE(handler->External()->RegisterMethod({"host_id", 0, HostId}));
    IDispatch* external = nullptr;
    ASSERT_EQ(S_OK, handler->GetExternal(&external));
    TestScriptHost page(external);
    ASSERT_TRUE(page.Ready());
    // No top-level page has completed since the host was made, so the script object still has no
    // owner.
    EXPECT_EQ(L"none", page.EvalText(L"external.host_id()"));

    VARIANT url = Text(L"http://h/top.html");
    // A top-level NavigateComplete2 makes the host the owner, and the same script call now gives
    // the id taken over from the placeholder.
    Fire(sink, DISPID_NAVIGATECOMPLETE2, {Dispatch(topLevel), ByRef(&url)});
    VariantClear(&url);
    EXPECT_EQ(L"1012", page.EvalText(L"external.host_id()"));
}

TEST_F(BrowserEvents, DestroyedHostLetsGoOfTheControl) {
    // Destroying the window makes the host drop its sink; this extra reference keeps the sink
    // alive for the calls below.
    sink->AddRef();
    dialog.DestroyWindow();
    EXPECT_EQ(nullptr, browser.GetSafeHwnd());
    EXPECT_EQ(nullptr, browser.GetBrowser());
    EXPECT_EQ(nullptr, browser.GetEventSink());

    // A late event from the control reaches nobody.
    BeforeNavigateArgs args;
    // The source is still the control, held by the fixture's reference, so the event would count
    // as top-level; it goes nowhere because the host has let go.
    EXPECT_EQ(S_OK, Fire(sink, DISPID_BEFORENAVIGATE2, args.Build(topLevel)));
    EXPECT_EQ(S_OK, Fire(sink, DISPID_DOWNLOADBEGIN, {}));
    EXPECT_TRUE(browser.befores.empty());
    EXPECT_TRUE(dialog.notes.empty());
    sink->Release();

    // Without a control, both calls have to return without doing anything.
    browser.Refresh();
    browser.Navigate("http://h/");
}

}  // namespace
