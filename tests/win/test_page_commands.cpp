// The page commands called as a page calls them: through the page-callable
// object of the login window's browser, by IDispatch and from JScript; and the
// cache purge against real cache entries.
#include <windows.h>
#include <gdiplus.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include "GdiplusEnvironment.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BrowserEvents.h"
#include "GameRun.h"
#include "ImportHook.h"
#include "LocalHttpServer.h"
#include "PixelCapture.h"
#include "RefreshSpy.h"
#include "ScriptHost.h"
#include "Variants.h"
#include "app/ConfigStore.h"
#include "browser/PageCommands.h"
#include "browser/SimpleBrowser.h"
#include "game/EnterGameDlg.h"
#include "login/MainDlg.h"
#include "winlib/App.h"

namespace {

// ---- the URL cache -------------------------------------------------------------------------

// Makes a real cache entry for `url` with `headerBytes` bytes of header text, so that its
// information can be made larger than any fixed buffer.
bool AddCacheEntry(const std::string& url, size_t headerBytes) {
    char file[MAX_PATH] = "";
    if (!::CreateUrlCacheEntryA(url.c_str(), 0, "htm", file, 0)) return false;
    HANDLE out = ::CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    const char body[] = "<html>cached</html>";
    DWORD written = 0;
    ::WriteFile(out, body, sizeof(body) - 1, &written, nullptr);
    ::CloseHandle(out);
    std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    if (headerBytes > headers.size() + 12)
        headers += "X-Pad: " + std::string(headerBytes - headers.size() - 12, 'p') + "\r\n";
    headers += "\r\n";
    FILETIME never{};
    return ::CommitUrlCacheEntryA(url.c_str(), file, never, never, NORMAL_CACHE_ENTRY,
                                  reinterpret_cast<BYTE*>(&headers[0]),
                                  static_cast<DWORD>(headers.size()), "htm", nullptr) != FALSE;
}

// Whether the cache holds an entry for `url`; asking with no buffer tells without reading it.
bool InCache(const std::string& url) {
    DWORD size = 0;
    if (::GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size)) return true;
    return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// The size of the information of the entry for `url`, as the cache reports it.
DWORD InfoSize(const std::string& url) {
    DWORD size = 0;
    ::GetUrlCacheEntryInfoA(url.c_str(), nullptr, &size);
    return size;
}

// Every entry the cache enumerates now, read with as much room as each needs.
std::vector<std::string> CacheUrls() {
    std::vector<std::string> urls;
    std::vector<BYTE> buffer(1 << 16);
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
    DWORD size = static_cast<DWORD>(buffer.size());
    HANDLE find = ::FindFirstUrlCacheEntryA(nullptr, info, &size);
    if (!find) return urls;
    do {
        if (info->lpszSourceUrlName) urls.push_back(info->lpszSourceUrlName);
        size = static_cast<DWORD>(buffer.size());
    } while (::FindNextUrlCacheEntryA(find, info, &size));
    ::FindCloseUrlCache(find);
    return urls;
}

std::string UniqueUrl(const char* name, int n, size_t extraPathBytes = 0) {
    static int serial = 0;
    return "http://cache-test.invalid/" + std::to_string(::GetCurrentProcessId()) + "/" +
           std::to_string(++serial) + "/" + name + std::to_string(n) +
           std::string(extraPathBytes, 'u') + ".htm";
}

struct CacheCase {
    const char* what;
    int smallEntries;  // before and after the large ones
    int largeHeaders;  // entries whose information needs more than 4096 bytes by headers
    int longUrls;      // ... by the length of their address
};

class PurgeCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(PurgeCache, LeavesNothingThatWasCached) {
    const CacheCase& c = GetParam();
    std::vector<std::string> made;
    for (int i = 0; i < c.smallEntries; ++i) made.push_back(UniqueUrl("small", i));
    for (int i = 0; i < c.largeHeaders; ++i) made.push_back(UniqueUrl("headers", i));
    for (int i = 0; i < c.longUrls; ++i) made.push_back(UniqueUrl("long", i, 5000));
    for (int i = 0; i < c.smallEntries; ++i) made.push_back(UniqueUrl("after", i));
    for (const std::string& url : made) {
        const bool large = url.find("/headers") != std::string::npos;
        ASSERT_TRUE(AddCacheEntry(url, large ? 6000 : 0)) << url.substr(0, 80);
        ASSERT_TRUE(InCache(url));
        if (large || url.size() > 5000) {
            EXPECT_GT(InfoSize(url), 4096u);
        }
    }

    const std::vector<std::string> before = CacheUrls();
    for (const std::string& url : made)
        EXPECT_NE(before.end(), std::find(before.begin(), before.end(), url));

    PurgeUrlCache();

    for (const std::string& url : before) EXPECT_FALSE(InCache(url)) << url.substr(0, 80);
    // Whatever other programs of the prefix add meanwhile, none of this run's is back.
    for (const std::string& url : CacheUrls()) {
        const bool ours = std::find(made.begin(), made.end(), url) != made.end();
        EXPECT_FALSE(ours) << url.substr(0, 80);
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, PurgeCache,
                         ::testing::Values(CacheCase{"nothing of ours", 0, 0, 0},
                                           CacheCase{"small ones", 4, 0, 0},
                                           CacheCase{"large headers among small", 2, 2, 0},
                                           CacheCase{"long addresses among small", 2, 0, 2},
                                           CacheCase{"only large", 0, 3, 1}),
                         [](const ::testing::TestParamInfo<CacheCase>& info) {
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(PurgeCacheTwice, SecondPurgeOfAnEmptiedCacheIsHarmless) {
    const std::string url = UniqueUrl("twice", 0);
    ASSERT_TRUE(AddCacheEntry(url, 0));
    PurgeUrlCache();
    PurgeUrlCache();
    EXPECT_FALSE(InCache(url));
    ASSERT_TRUE(AddCacheEntry(url, 0));  // the cache still works afterwards
    EXPECT_TRUE(InCache(url));
    PurgeUrlCache();
    EXPECT_FALSE(InCache(url));
}

// The cache calls the purge makes, read at this program's imports while an object lives.
class CacheCalls {
  public:
    CacheCalls()
        : m_first("wininet.dll", "FindFirstUrlCacheEntryA", &First),
          m_next("wininet.dll", "FindNextUrlCacheEntryA", &Next),
          m_delete("wininet.dll", "DeleteUrlCacheEntryA", &Delete),
          m_close("wininet.dll", "FindCloseUrlCache", &Close) {
        s_current = this;
    }
    ~CacheCalls() { s_current = nullptr; }
    CacheCalls(const CacheCalls&) = delete;
    CacheCalls& operator=(const CacheCalls&) = delete;

    bool Watching() const {
        return m_first.Installed() && m_next.Installed() && m_delete.Installed() &&
               m_close.Installed();
    }
    int firsts = 0;
    int nexts = 0;
    int deletes = 0;
    std::vector<HANDLE> opened;  // enumeration handles the cache gave out
    std::vector<HANDLE> closed;

  private:
    static HANDLE WINAPI First(LPCSTR pattern, LPINTERNET_CACHE_ENTRY_INFOA info, LPDWORD size) {
        ++s_current->firsts;
        HANDLE found = s_current->m_first.Original()(pattern, info, size);
        if (found) s_current->opened.push_back(found);
        return found;
    }
    static BOOL WINAPI Next(HANDLE find, LPINTERNET_CACHE_ENTRY_INFOA info, LPDWORD size) {
        ++s_current->nexts;
        return s_current->m_next.Original()(find, info, size);
    }
    static BOOL WINAPI Delete(LPCSTR url) {
        ++s_current->deletes;
        return s_current->m_delete.Original()(url);
    }
    static BOOL WINAPI Close(HANDLE find) {
        s_current->closed.push_back(find);
        return s_current->m_close.Original()(find);
    }

    static inline CacheCalls* s_current = nullptr;
    testhook::ImportHook<decltype(&::FindFirstUrlCacheEntryA)> m_first;
    testhook::ImportHook<decltype(&::FindNextUrlCacheEntryA)> m_next;
    testhook::ImportHook<decltype(&::DeleteUrlCacheEntryA)> m_delete;
    testhook::ImportHook<decltype(&::FindCloseUrlCache)> m_close;
};

// With nothing in the cache the purge asks for a first entry twice, deletes nothing and leaves
// no enumeration open.
TEST(PurgeEmptyCache, TriesTwiceDeletesNothingAndLeavesNothingOpen) {
    PurgeUrlCache();
    ASSERT_TRUE(CacheUrls().empty()) << "the test needs an empty cache";
    CacheCalls calls;
    ASSERT_TRUE(calls.Watching());
    PurgeUrlCache();
    EXPECT_EQ(2, calls.firsts);
    EXPECT_EQ(0, calls.nexts);
    EXPECT_EQ(0, calls.deletes);
    EXPECT_TRUE(calls.opened.empty());
    EXPECT_EQ(calls.opened, calls.closed) << "every enumeration handle closed, and nothing else";
}

// ---- calling the commands as a page does ---------------------------------------------------

using testvar::Number;
using testvar::Text;

// Calls `name` through IDispatch as a page's script engine does: the id by name, then
// Invoke with the arguments reversed and a result the page would read.
HRESULT CallPage(IDispatch* external, const wchar_t* name, std::vector<VARIANT> args,
                 VARIANT* result = nullptr) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (SUCCEEDED(hr)) {
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                             static_cast<UINT>(reversed.size()), 0};
        VARIANT ignored;
        VariantInit(&ignored);
        hr = external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT,
                              DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                              result ? result : &ignored, nullptr, nullptr);
        VariantClear(&ignored);
    }
    for (VARIANT& v : args) VariantClear(&v);
    return hr;
}

// "clear_cache" from a page whose browser is gone, or whose browser sits in no window, must
// not empty the player's cache: a late call does nothing.
TEST(ClearCacheCommand, LateCallsFromABrowserWithoutAParentKeepTheCache) {
    const std::string url = UniqueUrl("kept", 0);
    ASSERT_TRUE(AddCacheEntry(url, 0));
    CDispatchImpl_Hooker* orphaned = nullptr;
    {
        SimpleBrowser gone;
        RegisterPageCommands(&gone);
        orphaned = gone.GetUIHandler()->External();
    }
    EXPECT_EQ(S_OK, CallPage(orphaned, L"clear_cache", {}));
    EXPECT_TRUE(InCache(url)) << "destroyed browser";

    SimpleBrowser loose;
    ASSERT_TRUE(
        loose.CreateEx(0, CWnd::RegisterWndClass(0), "", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    RegisterPageCommands(&loose);
    EXPECT_EQ(S_OK, CallPage(loose.GetUIHandler()->External(), L"clear_cache", {}));
    EXPECT_TRUE(InCache(url)) << "browser window without a parent";
    loose.DestroyWindow();

    PurgeUrlCache();
    EXPECT_FALSE(InCache(url));
}

using gamerun::GameWindows;
using gamerun::PumpUntil;
using gamerun::Settle;

int RequestsFor(const LocalHttpServer& server, const std::string& path) {
    int n = 0;
    for (const std::string& line : server.RequestLines())
        n += line.rfind("GET " + path + " ", 0) == 0 ? 1 : 0;
    return n;
}

// The login frame with its browser on a local page, made once for all tests (shown
// top-level windows take seconds to go under Wine), and the page-callable object of
// its browser with the commands registered as a navigation registers them.
class LoginPage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_com = new TestComApartment;
        s_server = new LocalHttpServer;
        CConfigStore::Instance().Reset({
            {"login_url", s_server->BaseUrl() + "/login.html"},
            {"login_browserctrl_posx", "10"},
            {"login_browserctrl_posy", "10"},
            {"login_browserctrl_width", "300"},
            {"login_browserctrl_height", "200"},
        });
        s_login = new CMainDlg;
        s_login->Background()->Create();
        s_login->Background()->ShowWindow(SW_SHOW);
        Settle();
    }
    static void TearDownTestSuite() {
        delete s_login;
        s_login = nullptr;
        delete s_server;
        s_server = nullptr;
        delete s_com;
        s_com = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(nullptr, s_login->m_hWnd);
        ASSERT_NE(nullptr, Background().m_hWnd);
        host = dynamic_cast<SimpleBrowser*>(CWnd::FromHandlePermanent(s_login->GetDlgItem(1001)));
        ASSERT_NE(nullptr, host);
        ASSERT_NE(nullptr, host->GetBrowser());
        // No page is ever loaded under Wine: the registration a navigation would make.
        RegisterPageCommands(host);
        external = host->GetUIHandler()->External();
        ASSERT_EQ(host, external->Owner());
        Background().ShowWindow(SW_SHOWNORMAL);
        Settle();
    }

    CTranslucentDialog& Background() { return *s_login->Background(); }

    static TestComApartment* s_com;
    static LocalHttpServer* s_server;
    static CMainDlg* s_login;
    SimpleBrowser* host = nullptr;
    CDispatchImpl_Hooker* external = nullptr;
};
TestComApartment* LoginPage::s_com = nullptr;
LocalHttpServer* LoginPage::s_server = nullptr;
CMainDlg* LoginPage::s_login = nullptr;

TEST_F(LoginPage, CommandsHaveTheirNamesAndIds) {
    const wchar_t* names[] = {L"home",       L"set_name",    L"show_game",   L"close_login",
                              L"show_login", L"clear_cache", L"full_screen", L"set_window"};
    for (int i = 0; i < 8; ++i) {
        LPOLESTR one[] = {const_cast<LPOLESTR>(names[i])};
        DISPID id = 0;
        EXPECT_EQ(S_OK, external->GetIDsOfNames(IID_NULL, one, 1, 0, &id));
        EXPECT_EQ(1000 + i, id);
    }
    // A second navigation registers nothing new and keeps the ids.
    RegisterPageCommands(host);
    LPOLESTR more[] = {const_cast<LPOLESTR>(L"set_window")};
    DISPID id = 0;
    external->GetIDsOfNames(IID_NULL, more, 1, 0, &id);
    EXPECT_EQ(1007, id);
}

TEST_F(LoginPage, HomeReloadsThePageShown) {
    // The page arrives, as the engine reports it (under Wine the error page stands in its place).
    const std::string login = s_server->BaseUrl() + "/login.html";
    testevents::PageShown(*host, std::wstring(login.begin(), login.end()).c_str());
    RefreshSpy reloads(host->GetBrowser());
    ASSERT_TRUE(reloads.Watching());
    TestScriptHost page(external);
    ASSERT_TRUE(page.Ready());
    EXPECT_EQ(L"undefined", page.EvalText(L"external.home()"));
    EXPECT_EQ(1, RefreshSpy::Count());
    EXPECT_EQ(S_OK, CallPage(external, L"home", {}));
    EXPECT_EQ(2, RefreshSpy::Count());
    // Not a navigation: the start address is not asked for again.
    const int starts = RequestsFor(*s_server, "/login.html");
    Settle(300);
    EXPECT_EQ(starts, RequestsFor(*s_server, "/login.html"));
}

TEST_F(LoginPage, CloseLoginMinimisesAndShowLoginRestoresTheFrame) {
    TestScriptHost page(external);
    ASSERT_TRUE(page.Ready());
    EXPECT_EQ(L"undefined", page.EvalText(L"external.close_login()"));
    Settle();
    EXPECT_TRUE(Background().IsIconic());
    EXPECT_EQ(L"undefined", page.EvalText(L"external.show_login()"));
    Settle();
    EXPECT_FALSE(Background().IsIconic());
    EXPECT_TRUE(Background().IsWindowVisible());
    EXPECT_TRUE(s_login->IsWindowVisible());
}

TEST_F(LoginPage, ClearCacheEmptiesTheCache) {
    const std::string url = UniqueUrl("page", 0);
    const std::string large = UniqueUrl("page-large", 0);
    ASSERT_TRUE(AddCacheEntry(url, 0));
    ASSERT_TRUE(AddCacheEntry(large, 8000));
    EXPECT_EQ(S_OK, CallPage(external, L"clear_cache", {}));
    EXPECT_FALSE(InCache(url));
    EXPECT_FALSE(InCache(large));
}

TEST_F(LoginPage, GameWindowCommandsDoNothingHere) {
    const RECT before = Background().GetWindowRect();
    const RECT frontBefore = s_login->GetWindowRect();
    TestScriptHost page(external);
    ASSERT_TRUE(page.Ready());
    for (const wchar_t* call : {L"external.set_name('abc')", L"external.full_screen()",
                                L"external.set_window()", L"external.full_screen()"}) {
        EXPECT_EQ(L"undefined", page.EvalText(call)) << call;
        Settle(50);
    }
    const RECT after = Background().GetWindowRect();
    EXPECT_TRUE(EqualRect(&before, &after));
    const RECT frontAfter = s_login->GetWindowRect();
    EXPECT_TRUE(EqualRect(&frontBefore, &frontAfter));
    EXPECT_TRUE(Background().IsWindowVisible());
    EXPECT_FALSE(Background().IsIconic());
}

TEST_F(LoginPage, HostilePagesChangeNothing) {
    TestScriptHost page(external);
    ASSERT_TRUE(page.Ready());
    struct Case {
        const wchar_t* call;
        const wchar_t* result;
    } cases[] = {
        {L"external.home(1)", L"error 80004005"},
        {L"external.close_login('x', 'y')", L"error 80004005"},
        {L"external.set_name()", L"error 80004005"},
        {L"external.set_name(null)", L"error 80004005"},
        {L"external.set_name(1, 2)", L"error 80004005"},
        {L"external.show_game()", L"error 80004005"},
        {L"external.show_game(null)", L"error 80004005"},
        {L"external.set_name(12345)", L"undefined"},
        {L"external.set_name(new Array(1 << 20).join('x'))", L"undefined"},
        {L"external.set_name(undefined)", L"undefined"},
        {L"external.Home()", L"error 80004005"},
        {L"external.no_such_command()", L"error 80004005"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, page.EvalText(c.call)) << c.call;
    Settle();
    EXPECT_TRUE(Background().IsWindowVisible());
    EXPECT_FALSE(Background().IsIconic());
}

TEST_F(LoginPage, CommandsFromABrowserThatIsGoneDoNothing) {
    // A page of a browser without a window, or with no owner at all, reaches nothing.
    SimpleBrowser orphan;
    RegisterPageCommands(&orphan);
    CDispatchImpl_Hooker* orphaned = orphan.GetUIHandler()->External();
    for (const wchar_t* name : {L"home", L"close_login", L"show_login", L"full_screen"})
        EXPECT_EQ(S_OK, CallPage(orphaned, name, {})) << name;
    EXPECT_EQ(S_OK, CallPage(orphaned, L"set_name", {Text(L"abc")}));
    orphaned->SetOwner(nullptr);
    EXPECT_EQ(S_OK, CallPage(orphaned, L"close_login", {}));
    Settle();
    EXPECT_FALSE(Background().IsIconic());
    EXPECT_TRUE(Background().IsWindowVisible());
}

// A second browser of the login window, whose page reaches the login frame while the browser
// is there; then the same page calls once the browser has no parent, once its window is gone
// and once the browser object itself is gone: nothing is reached.
TEST_F(LoginPage, CommandsOfABrowserDestroyedMeanwhileDoNothing) {
    const int kPlaceholder = 4242;
    ASSERT_NE(nullptr, ::CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, s_login->m_hWnd,
                                         reinterpret_cast<HMENU>(kPlaceholder), nullptr, nullptr));
    auto gone = std::make_unique<SimpleBrowser>();
    ASSERT_TRUE(gone->CreateFromPlaceholder(s_login, kPlaceholder, "about:blank", 0, 0, 60, 40));
    ASSERT_NE(nullptr, gone->GetBrowser());
    RegisterPageCommands(gone.get());
    CDispatchImpl_Hooker* kept = gone->GetUIHandler()->External();
    ASSERT_EQ(gone.get(), kept->Owner());
    RefreshSpy reloads(gone->GetBrowser());
    ASSERT_TRUE(reloads.Watching());

    EXPECT_EQ(S_OK, CallPage(kept, L"close_login", {}));
    Settle();
    EXPECT_TRUE(Background().IsIconic()) << "the page reaches the frame while its browser is there";
    EXPECT_EQ(S_OK, CallPage(kept, L"show_login", {}));
    Settle();
    ASSERT_FALSE(Background().IsIconic());
    testevents::PageShown(*gone, L"about:blank");  // in place of the error page Wine brings
    EXPECT_EQ(S_OK, CallPage(kept, L"home", {}));
    EXPECT_EQ(1, RefreshSpy::Count());

    auto callsReachNothing = [&](const char* when) {
        SCOPED_TRACE(when);
        RefreshSpy::Reset();
        for (const wchar_t* name : {L"home", L"close_login", L"set_window", L"full_screen"})
            EXPECT_EQ(S_OK, CallPage(kept, name, {})) << name;
        EXPECT_EQ(S_OK, CallPage(kept, L"show_game", {Text(L"http://127.0.0.1:1/late.html")}));
        Settle();
        EXPECT_EQ(0, RefreshSpy::Count());
        EXPECT_TRUE(Background().IsWindowVisible());
        EXPECT_FALSE(Background().IsIconic());
        EXPECT_TRUE(GameWindows().empty());
    };
    // Its window lives on without a parent.
    const LONG_PTR style = ::GetWindowLongPtrA(gone->m_hWnd, GWL_STYLE);
    ::SetWindowLongPtrA(gone->m_hWnd, GWL_STYLE, (style & ~WS_CHILD) | WS_POPUP);
    ::SetParent(gone->m_hWnd, nullptr);
    ASSERT_EQ(nullptr, ::GetParent(gone->m_hWnd));
    callsReachNothing("a browser without a parent");
    // Its window is gone, the object is not.
    gone->DestroyWindow();
    callsReachNothing("a browser whose window is gone");
    // The page-callable object outlives the browser object.
    gone.reset();
    EXPECT_EQ(nullptr, kept->Owner());
    callsReachNothing("a browser that is gone");
}

// Refuses, while it lives, the creation of the game window's dialog or of one of its
// controls, as a system short of resources would.
class GameWindowRefused {
  public:
    explicit GameWindowRefused(bool controlOnly) {
        s_controlOnly = controlOnly;
        s_refusals = 0;
        m_hook = ::SetWindowsHookExA(WH_CBT, &Refuse, nullptr, ::GetCurrentThreadId());
    }
    ~GameWindowRefused() { ::UnhookWindowsHookEx(m_hook); }
    GameWindowRefused(const GameWindowRefused&) = delete;
    GameWindowRefused& operator=(const GameWindowRefused&) = delete;
    static int Refusals() { return s_refusals; }

  private:
    static LRESULT CALLBACK Refuse(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            const CREATESTRUCTA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
            // The window layer has already joined a new window to its object.
            CWnd* self = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(wParam));
            CWnd* parent = CWnd::FromHandlePermanent(create->hwndParent);
            const bool game = s_controlOnly ? dynamic_cast<CEnterGameDlg*>(parent) != nullptr
                                            : dynamic_cast<CEnterGameDlg*>(self) != nullptr;
            if (game) {
                ++s_refusals;
                return 1;
            }
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline bool s_controlOnly = false;
    static inline int s_refusals = 0;
    HHOOK m_hook = nullptr;
};

// The game window cannot open: the login frame comes back and stays the application's main
// window, and the launcher goes on.
TEST_F(LoginPage, GameWindowThatCannotOpenBringsTheLoginFrameBack) {
    for (bool controlOnly : {false, true}) {
        SCOPED_TRACE(controlOnly ? "a control of the game window fails" : "the dialog fails");
        CWinApp app;
        app.EnableControlContainer();
        app.m_pMainWnd = s_login;
        {
            GameWindowRefused refused(controlOnly);
            EXPECT_EQ(S_OK, CallPage(external, L"show_game", {Text(L"http://127.0.0.1:1/g.html")}));
            EXPECT_GE(GameWindowRefused::Refusals(), 1);
        }
        Settle();
        EXPECT_EQ(s_login, app.m_pMainWnd);
        EXPECT_TRUE(Background().IsWindowVisible());
        EXPECT_TRUE(s_login->IsWindowVisible());
        EXPECT_TRUE(GameWindows().empty());
        MSG quit;
        EXPECT_FALSE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            << "no quit request: the launcher goes on";
    }
}

TEST_F(LoginPage, ShowGameWithoutAnAddressOpensNothing) {
    EXPECT_EQ(S_OK, CallPage(external, L"show_game", {Text(nullptr)}));
    Settle();
    EXPECT_TRUE(GameWindows().empty());
    EXPECT_TRUE(Background().IsWindowVisible());
}

TEST_F(LoginPage, CommandsReturnNoValueToThePage) {
    VARIANT result;
    VariantInit(&result);
    V_VT(&result) = VT_I4;
    V_I4(&result) = 77;
    EXPECT_EQ(S_OK, CallPage(external, L"set_name", {Number(5)}, &result));
    EXPECT_EQ(VT_I4, V_VT(&result));  // untouched
    EXPECT_EQ(77, V_I4(&result));
}

// ---- the game window's page ----------------------------------------------------------------

// The game window with the sample skin, run modally; the commands are called from its page.
class GamePage : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(skin.Ok()); }

    // Runs the game window and `script` with its page's external object.
    void WithPage(const std::function<void(TestScriptHost& page)>& script) {
        gamerun::RunModal(game, [&] {
            // The game page is shown (the sample skin trusts its sample server).
            testevents::PageShown(game.Browser(), L"http://127.0.0.1:8765/game.html");
            external = game.Browser().GetUIHandler()->External();
            ASSERT_EQ(&game.Browser(), external->Owner());
            TestScriptHost page(external);
            ASSERT_TRUE(page.Ready());
            script(page);
        });
    }

    // What the title label shows on screen.
    testpx::Capture Title() {
        gamerun::Settle(200);
        return testpx::Capture(game.Title());
    }
    static int Differing(const testpx::Capture& a, const testpx::Capture& b) {
        if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
        return a.Count([&](int x, int y, COLORREF c) { return b.At(x, y) != c; });
    }

    TestComApartment com;
    gamerun::SampleSkin skin;
    CEnterGameDlg game;
    CDispatchImpl_Hooker* external = nullptr;
};

TEST_F(GamePage, SetNameSetsAndEmptiesTheTitle) {
    WithPage([&](TestScriptHost& page) {
        EXPECT_EQ(L"undefined", page.EvalText(L"external.set_name('')"));
        EXPECT_TRUE(game.Title().LabelText().IsEmpty());
        const testpx::Capture empty = Title();
        ASSERT_GT(empty.Width(), 0);
        EXPECT_EQ(L"undefined", page.EvalText(L"external.set_name('abc')"));
        EXPECT_EQ("abc", game.Title().LabelText().str());
        EXPECT_GT(Differing(empty, Title()), 10);
        // A null text from the page empties it as well.
        EXPECT_EQ(S_OK, CallPage(external, L"set_name", {Text(nullptr)}));
        EXPECT_TRUE(game.Title().LabelText().IsEmpty());
        EXPECT_EQ(0, Differing(empty, Title()));
        EXPECT_EQ(L"undefined", page.EvalText(L"external.set_name(12345)"));
        EXPECT_EQ("12345", game.Title().LabelText().str());
        EXPECT_EQ(L"undefined", page.EvalText(L"external.set_name(new Array(1 << 20).join('x'))"));
        EXPECT_EQ(static_cast<size_t>((1 << 20) - 1), game.Title().LabelText().str().size());
        Title();  // drawn without harm
    });
}

TEST_F(GamePage, FullScreenTwiceThenSetWindow) {
    WithPage([&](TestScriptHost& page) {
        const RECT normal = game.GetWindowRect();
        EXPECT_EQ(L"undefined", page.EvalText(L"external.set_window()"));
        gamerun::Settle();
        RECT now = game.GetWindowRect();
        EXPECT_TRUE(EqualRect(&normal, &now));

        RECT screen{};
        ::GetWindowRect(::GetDesktopWindow(), &screen);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(L"undefined", page.EvalText(L"external.full_screen()"));
            gamerun::Settle();
            now = game.GetWindowRect();
            EXPECT_TRUE(EqualRect(&screen, &now)) << i;
        }
        EXPECT_EQ(L"undefined", page.EvalText(L"external.set_window()"));
        gamerun::Settle();
        now = game.GetWindowRect();
        EXPECT_TRUE(EqualRect(&normal, &now));
    });
}

TEST_F(GamePage, HomeReloadsAndClearCacheWorksHereToo) {
    WithPage([&](TestScriptHost& page) {
        RefreshSpy reloads(game.Browser().GetBrowser());
        EXPECT_EQ(L"undefined", page.EvalText(L"external.home()"));
        EXPECT_EQ(1, RefreshSpy::Count());
        const std::string url = UniqueUrl("game-page", 0);
        ASSERT_TRUE(AddCacheEntry(url, 0));
        EXPECT_EQ(L"undefined", page.EvalText(L"external.clear_cache()"));
        EXPECT_FALSE(InCache(url));
    });
}

TEST_F(GamePage, LoginCommandsDoNothingHere) {
    WithPage([&](TestScriptHost& page) {
        const RECT before = game.GetWindowRect();
        // Among them a game window opened from the game window's own page.
        for (const wchar_t* call : {L"external.close_login()", L"external.show_login()",
                                    L"external.show_game('http://127.0.0.1:1/again.html')"}) {
            EXPECT_EQ(L"undefined", page.EvalText(call)) << call;
            gamerun::Settle(50);
        }
        EXPECT_EQ(1u, GameWindows().size());
        EXPECT_TRUE(game.IsWindowVisible());
        EXPECT_FALSE(game.IsIconic());
        const RECT after = game.GetWindowRect();
        EXPECT_TRUE(EqualRect(&before, &after));
    });
}

TEST_F(GamePage, CallsAfterTheGameWindowClosedReachNothing) {
    CDispatchImpl_Hooker* kept = nullptr;
    WithPage([&](TestScriptHost&) { kept = external; });
    ASSERT_EQ(nullptr, game.m_hWnd);
    // The window is gone; its browser object too, once the game object goes.
    for (const wchar_t* name : {L"home", L"full_screen", L"set_window", L"close_login"})
        EXPECT_EQ(S_OK, CallPage(kept, name, {})) << name;
    EXPECT_EQ(S_OK, CallPage(kept, L"set_name", {Text(L"late")}));
    EXPECT_EQ(S_OK, CallPage(kept, L"show_game", {Text(L"http://127.0.0.1:1/late.html")}));
    EXPECT_TRUE(GameWindows().empty());
}

}  // namespace
