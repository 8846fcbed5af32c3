// Trust between pages and the launcher, with a browser host in a test dialog: the commands of
// a page outside trusted_hosts, the hand-off and show_game for untrusted addresses, untrusted
// navigations handed to the player's browser (a stand-in registered for the web schemes in
// the test run's Wine prefix), reads and writes of the page-callable object from JScript,
// pop-ups in windows of the launcher's own, and a hand-off whose client does not start.
#include <windows.h>
#include <exdispid.h>
#include <urlmon.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BrowserEvents.h"
#include "GameRun.h"
#include "LocalHttpServer.h"
#include "NavigateSpy.h"
#include "ScriptHost.h"
#include "SkinTexts.h"
#include "StandInControl.h"
#include "StandIns.h"
#include "Variants.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "browser/ClientNotice.h"
#include "browser/ErrorPages.h"
#include "browser/PageCommands.h"
#include "browser/PopupWindow.h"
#include "browser/SimpleBrowser.h"
#include "browser/Trust.h"
#include "browser/portable/TrustedHosts.h"
#include "login/MainDlg.h"
#include "test_browser_ids.h"
#include "winlib/Dialog.h"
#include "winlib/Text.h"

namespace {

using gamerun::PumpUntil;
using gamerun::Settle;
using testevents::ByRef;
using testevents::Dispatch;
using testevents::Fire;
using testevents::PageShown;
using testvar::Number;
using testvar::Text;

const char kTrustedPort[] = "127.0.0.1:8765";

// The configuration's trusted_hosts for one test; empty: the key is absent.
void SetTrustedHosts(const std::string& value) {
    auto table = CConfigStore::Instance().Table();
    table.erase("trusted_hosts");
    if (!value.empty()) table["trusted_hosts"] = value;
    CConfigStore::Instance().Reset(std::move(table));
}

// A host whose exits are observed: reloads, the navigations that reached the handlers and
// those that were stopped, the client starts (none for real unless a client path is given).
class ObservedBrowser : public SimpleBrowser {
  public:
    int reloads = 0;
    std::vector<std::string> befores;
    std::vector<std::string> refused;
    std::vector<std::string> launches;
    std::string client;  // a real start of this client instead of a recorded one

    void Refresh() override { ++reloads; }
    bool OnBeforeNavigate2(CString url, CString frame, const BYTE* postData, int postDataSize,
                           CString headers) override {
        befores.push_back(url.str());
        return SimpleBrowser::OnBeforeNavigate2(url, frame, postData, postDataSize, headers);
    }
    void OnNavigationRefused(CString url) override { refused.push_back(url.str()); }

  protected:
    DWORD StartGameClient(const CString& path, const CString& params) override {
        if (!client.empty()) return SimpleBrowser::StartGameClient(path, params);
        launches.push_back(params.str());
        return ERROR_SUCCESS;
    }
    CString ClientPath() const override {
        return client.empty() ? SimpleBrowser::ClientPath() : CString(client);
    }
};

class Trust : public ::testing::Test {
  protected:
    void SetUp() override {
        g_bMainPageSeen = false;
        SetTrustedHosts("");
        ASSERT_TRUE(dialog.Create());
        dialog.SetWindowPos(nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ASSERT_TRUE(browser.CreateFromPlaceholder(&dialog, 1012, "about:blank", 0, 24, 300, 200));
        Settle(50);
        ASSERT_EQ(S_OK, browser.GetBrowser()->QueryInterface(IID_IDispatch,
                                                             reinterpret_cast<void**>(&topLevel)));
        external = browser.GetUIHandler()->External();
        browser.befores.clear();
        browser.refused.clear();
    }
    void TearDown() override {
        if (topLevel) topLevel->Release();
        g_bMainPageSeen = false;
        CConfigStore::Instance().Reset({});
    }

    // Navigates for real and waits for the control's BeforeNavigate2 to have been handled.
    void Go(const std::string& url) {
        const size_t seen = browser.befores.size() + browser.refused.size();
        browser.Navigate(url.c_str());
        PumpUntil([&] { return browser.befores.size() + browser.refused.size() > seen; }, 3000);
    }

    // A BeforeNavigate2 as the control fires it, of the top level unless a frame's document
    // is given; true when it was cancelled.
    bool Before(const wchar_t* address, IDispatch* source = nullptr) {
        VARIANT url = Text(address);
        VARIANT flags = Number(0), frame = Text(L""), post, headers = Text(L"");
        VariantInit(&post);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT cancelRef;
        V_VT(&cancelRef) = VT_BYREF | VT_BOOL;
        V_BOOLREF(&cancelRef) = &cancel;
        Fire(browser.GetEventSink(), DISPID_BEFORENAVIGATE2,
             {Dispatch(source ? source : topLevel), ByRef(&url), ByRef(&flags), ByRef(&frame),
              ByRef(&post), ByRef(&headers), cancelRef});
        for (VARIANT* v : {&url, &frame, &headers}) VariantClear(v);
        return cancel == VARIANT_TRUE;
    }

    // A page's call of `name` with `args` through IDispatch, as a script engine makes it.
    HRESULT Call(const wchar_t* name, std::vector<VARIANT> args, WORD flags = DISPATCH_METHOD) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        if (FAILED(external->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return DISP_E_UNKNOWNNAME;
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                             static_cast<UINT>(reversed.size()), 0};
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = 1;
        }
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr =
            external->Invoke(id, IID_NULL, 0, flags, &params, &result, nullptr, nullptr);
        VariantClear(&result);
        for (VARIANT& v : args) VariantClear(&v);
        return hr;
    }

    TestComApartment com;
    CDialog dialog{IDD_TEST_BROWSER};
    ObservedBrowser browser;
    IDispatch* topLevel = nullptr;
    CDispatchImpl_Hooker* external = nullptr;
};

// ---- page commands and the page shown ------------------------------------------------------

TEST_F(Trust, CommandsRunOnlyWhileTheTopLevelPageIsTrusted) {
    // Pages outside the list go to the player's browser as they arrive.
    standin::WebBrowser web;
    ASSERT_TRUE(web.Ready());
    SetTrustedHosts("127.0.0.1:8765 *.example.com");
    TestScriptHost page(external);
    ASSERT_TRUE(page.Ready());
    // The commands are there, but no page has been shown yet.
    RegisterPageCommands(&browser);
    EXPECT_EQ(L"error 80070005", page.EvalText(L"external.home()"));
    EXPECT_EQ(0, browser.reloads);

    const struct {
        const wchar_t* url;
        bool runs;
    } pages[] = {
        {L"http://127.0.0.1:8765/login.html", true},
        {L"http://evil.test/", false},
        {L"http://www.example.com/game.html", true},
        {L"http://127.0.0.1:8766/login.html", false},
        {L"http://127.0.0.1:8765@evil.test/", false},
        {L"http://example.com/", false},  // "*." covers sub-domains only
        {L"HTTP://A.EXAMPLE.COM./x", true},
        {L"about:blank", false},
        {L"C:\\pages\\login.html", false},
        {L"http://127.0.0.1:8765/again.html", true},
    };
    for (const auto& shown : pages) {
        SCOPED_TRACE(winlib::ToNarrow(shown.url, wcslen(shown.url), CP_ACP));
        PageShown(browser, shown.url);
        const int before = browser.reloads;
        EXPECT_EQ(shown.runs ? L"undefined" : L"error 80070005", page.EvalText(L"external.home()"));
        EXPECT_EQ(before + (shown.runs ? 1 : 0), browser.reloads);
    }

    // A frame inside the trusted page changes nothing: its address is not the page's.
    CDispatchImpl_Hooker frameDocument;
    VARIANT frameUrl = Text(L"http://127.0.0.1:8765/frame.html");
    Fire(browser.GetEventSink(), DISPID_NAVIGATECOMPLETE2,
         {Dispatch(&frameDocument), ByRef(&frameUrl)});
    VariantClear(&frameUrl);
    EXPECT_EQ("http://127.0.0.1:8765/again.html", browser.GetDocumentUrl().str());

    // A frame of another host in the trusted page: the engine does not say which frame
    // calls, so no command runs and no hand-off counts until the next page.
    EXPECT_FALSE(Before(L"http://ads.evil.test/banner.html", &frameDocument))
        << "frames are the page's business";
    EXPECT_TRUE(browser.HoldsUntrustedFrame());
    EXPECT_EQ(L"error 80070005", page.EvalText(L"external.home()"));
    g_bMainPageSeen = true;
    Before(L"http://127.0.0.1:8765/g/start.html#steered-by-a-frame");
    EXPECT_TRUE(browser.launches.empty());
    g_bMainPageSeen = false;
    PageShown(browser, L"http://127.0.0.1:8765/again.html");
    EXPECT_FALSE(browser.HoldsUntrustedFrame());
    EXPECT_EQ(L"undefined", page.EvalText(L"external.home()"));

    // All eight refuse alike from an untrusted page, whatever their arguments.
    PageShown(browser, L"http://evil.test/");
    for (const wchar_t* name :
         {L"home", L"close_login", L"show_login", L"clear_cache", L"full_screen", L"set_window"})
        EXPECT_EQ(E_ACCESSDENIED, Call(name, {})) << name;
    EXPECT_EQ(E_ACCESSDENIED, Call(L"set_name", {Text(L"x")}));
    EXPECT_EQ(E_ACCESSDENIED, Call(L"show_game", {Text(L"http://127.0.0.1:8765/game.html")}));
    EXPECT_EQ(E_ACCESSDENIED, Call(L"home", {Number(1)}));  // refused before it is counted
}

// Addresses that the ANSI code page would narrow, with best fit, to a listed host: read as the
// control reports them, none is trusted, none reaches the hand-off and none is handed to the
// player's browser as other text. Run under code page 1252 and, as *DoubleByte*, under 936.
class TrustAcrossCodePages : public Trust {
  protected:
    void ExpectNoLookAlikeTrusted(UINT codePage) {
        ASSERT_EQ(codePage, ::GetACP());
        standin::WebBrowser web;
        ASSERT_TRUE(web.Ready());
        SetTrustedHosts("127.0.0.1:8765 login.example.com");
        TestScriptHost page(external);
        ASSERT_TRUE(page.Ready());
        RegisterPageCommands(&browser);
        g_bMainPageSeen = true;
        const wchar_t* lookAlikes[] = {
            L"http://127.0.0.1:8765\x0E01@evil.test/x.html#go",  // Thai: '?' in both
            L"http://127.0.0.1:8765\xFF0F@evil.test/x.html#go",  // fullwidth solidus
            L"http://login.ex\x0101mple.com/x.html#go",          // IDN look-alike
        };
        for (const wchar_t* address : lookAlikes) {
            SCOPED_TRACE(TrustAddress(address));
            EXPECT_TRUE(Before(address));
            EXPECT_TRUE(browser.befores.empty()) << "the hand-off saw it";
            PageShown(browser, address);
            EXPECT_EQ(L"error 80070005", page.EvalText(L"external.home()"));
        }
        EXPECT_TRUE(browser.launches.empty());
        Settle(300);
        // The IDN look-alike goes to the player's browser in its own ASCII form only.
        for (const std::string& sent : web.Addresses())
            EXPECT_EQ("http://login.xn--exmple-4za.com/x.html#go", sent);

        // A listed page whose address the code page holds exactly is the page as before.
        const wchar_t* listed = L"http://127.0.0.1:8765/\x767B\x5F55.html";  // 登录
        PageShown(browser, listed);
        EXPECT_EQ(L"undefined", page.EvalText(L"external.home()"));
        const bool held = codePage == 936;
        EXPECT_EQ(!held, Before(listed));
        EXPECT_EQ(held ? 1u : 0u, browser.befores.size());
        if (!held) {
            // Not held by code page 1252: the player's browser shows it, percent-encoded.
            ASSERT_TRUE(PumpUntil([&] { return !web.Addresses().empty(); }, 5000));
            EXPECT_EQ("http://127.0.0.1:8765/%E7%99%BB%E5%BD%95.html", web.Addresses().back());
        }
    }
};

// The same through the real control, with two local servers for a listed host and an
// attacker's: the control would fetch from the attacker's (the host after the '@'), and the
// attacker's server is asked for nothing.
TEST_F(Trust, TheControlFetchesNothingForALookAlike) {
    standin::WebBrowser web;
    ASSERT_TRUE(web.Ready());
    LocalHttpServer listed, attacker;
    ASSERT_TRUE(listed.Running() && attacker.Running());
    const std::wstring attackerHost = winlib::ToWide(attacker.BaseUrl().substr(7), CP_ACP);
    const auto go = [&](const std::wstring& address) {
        const size_t seen = browser.befores.size() + browser.refused.size();
        BSTR url = ::SysAllocString(address.c_str());
        VARIANT none;
        VariantInit(&none);
        browser.GetBrowser()->Navigate(url, &none, &none, &none, &none);
        ::SysFreeString(url);
        PumpUntil([&] { return browser.befores.size() + browser.refused.size() > seen; }, 3000);
        Settle(1500);
    };
    // Unlisted, the attacker's page is fetched: the server's log shows what a page loads.
    go(L"http://" + attackerHost + L"/plain.html");
    ASSERT_FALSE(attacker.RequestLines().empty()) << "the control fetches through its moniker";
    const size_t before = attacker.RequestLines().size();

    SetTrustedHosts(listed.BaseUrl().substr(7));
    go(winlib::ToWide(listed.BaseUrl(), CP_ACP) + L"\x0E01@" + attackerHost + L"/x.html");
    EXPECT_EQ(before, attacker.RequestLines().size()) << attacker.RequestLines().back();
    EXPECT_TRUE(listed.RequestLines().empty());
    EXPECT_FALSE(browser.refused.empty());
}

TEST_F(TrustAcrossCodePages, NoLookAlikeIsTrustedUnderAWesternCodePage) {
    ExpectNoLookAlikeTrusted(1252);
}

TEST_F(TrustAcrossCodePages, NoLookAlikeIsTrustedUnderTheDoubleByteCodePage) {
    ExpectNoLookAlikeTrusted(936);
}

TEST_F(Trust, WithoutTheKeyEveryPageRunsCommandsAsBefore) {
    TestScriptHost page(external);
    ASSERT_TRUE(page.Ready());
    RegisterPageCommands(&browser);
    EXPECT_EQ(L"undefined", page.EvalText(L"external.home()"));
    PageShown(browser, L"http://evil.test/");
    EXPECT_EQ(L"undefined", page.EvalText(L"external.home()"));
    EXPECT_EQ(2, browser.reloads);
    SetTrustedHosts(" ,; ");  // separators only: as good as empty
    EXPECT_EQ(L"undefined", page.EvalText(L"external.home()"));
    EXPECT_EQ(3, browser.reloads);
    SetTrustedHosts("*.");  // set, but nothing well-formed in it: no page is trusted
    EXPECT_EQ(L"error 80070005", page.EvalText(L"external.home()"));
    EXPECT_EQ(3, browser.reloads);
}

// ---- call kinds -----------------------------------------------------------------------------

struct Probe {
    std::vector<std::string> args;
};
Probe* g_probe = nullptr;

const char* RecordProbe(void*, const char* const* args, int) {
    if (g_probe) g_probe->args.push_back(args[0] ? args[0] : "(null)");
    return nullptr;
}

// A read or a write of a command runs nothing, whatever the key; a call does.
TEST_F(Trust, ReadsAndWritesOfACommandRunNothing) {
    PageShown(browser, L"http://127.0.0.1:8765/login.html");
    Probe probe;
    g_probe = &probe;
    ASSERT_TRUE(external->RegisterMethod({"probe", 1, RecordProbe}));
    TestScriptHost page(external);
    ASSERT_TRUE(page.Ready());

    const struct {
        const wchar_t* script;
        const wchar_t* value;  // what the script sees
        int reloads;           // home runs
        size_t probes;         // probe runs
    } cases[] = {
        {L"external.home()", L"undefined", 1, 0},
        {L"(function () { external.home(); return 'done'; })()", L"done", 1, 0},
        {L"external.probe('called')", L"undefined", 0, 1},
        {L"external.home", L"error 80020003", 0, 0},
        {L"(function () { var f = external.home; return 'read'; })()", L"error 80020003", 0, 0},
        {L"external.home ? 'yes' : 'no'", L"error 80020003", 0, 0},
        {L"external.probe = 'put'", L"error 80020003", 0, 0},
        {L"external.home = 1", L"error 80020003", 0, 0},
        // Ways to ask whether the launcher is there without running anything.
        {L"typeof external.home", L"unknown", 0, 0},
        {L"'home' in external", L"true", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(winlib::ToNarrow(c.script, wcslen(c.script), CP_ACP));
        const int reloads = browser.reloads;
        const size_t probes = probe.args.size();
        EXPECT_EQ(c.value, page.EvalText(c.script));
        EXPECT_EQ(reloads + c.reloads, browser.reloads);
        EXPECT_EQ(probes + c.probes, probe.args.size());
    }

    // The kinds of call as Invoke receives them.
    const struct {
        WORD flags;
        HRESULT hr;
    } kinds[] = {
        {DISPATCH_METHOD, S_OK},
        {DISPATCH_METHOD | DISPATCH_PROPERTYGET, S_OK},
        {DISPATCH_PROPERTYGET, DISP_E_MEMBERNOTFOUND},
        {DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {DISPATCH_PROPERTYPUTREF, DISP_E_MEMBERNOTFOUND},
        {DISPATCH_METHOD | DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {0, DISP_E_MEMBERNOTFOUND},
    };
    for (const auto& kind : kinds) {
        const size_t probes = probe.args.size();
        EXPECT_EQ(kind.hr, Call(L"probe", {Text(L"x")}, kind.flags)) << kind.flags;
        EXPECT_EQ(probes + (kind.hr == S_OK ? 1 : 0), probe.args.size()) << kind.flags;
    }
    g_probe = nullptr;
}

// ---- navigations ----------------------------------------------------------------------------

TEST_F(Trust, UntrustedNavigationsOpenInThePlayersBrowser) {
    standin::WebBrowser web;
    ASSERT_TRUE(web.Ready());
    LocalHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string base = server.BaseUrl();
    SetTrustedHosts(base.substr(7));  // "127.0.0.1:<port>"
    PageShown(browser, winlib::ToWide(base + "/login.html", CP_ACP).c_str());

    Go(base + "/next.html");
    ASSERT_EQ(1u, browser.befores.size());
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const std::string& line : server.RequestLines())
                if (line.rfind("GET /next.html ", 0) == 0) return true;
            return false;
        },
        5000));

    const struct {
        std::string url;
        bool toShell;
    } stopped[] = {
        {"http://evil.test/pay.html?item=1", true},
        {"HTTPS://EVIL.TEST/x", true},
        {base + "@evil.test/", true},
        {"http://127.0.0.1:1/other-port.html", true},
        {"ftp://evil.test/file", false},
        {"C:\\pages\\x.html", false},
    };
    size_t shellCalls = 0;
    for (const auto& s : stopped) {
        SCOPED_TRACE(s.url);
        Go(s.url);
        ASSERT_FALSE(browser.refused.empty());
        const std::string reported = browser.refused.back();
        EXPECT_EQ(1u, browser.befores.size());  // neither the hand-off nor anything else saw it
        if (s.toShell) {
            ++shellCalls;
            ASSERT_TRUE(PumpUntil([&] { return web.Addresses().size() >= shellCalls; }, 5000));
            EXPECT_EQ(trust::ShellSafeAddress(reported), web.Addresses().back());
        } else {
            Settle(500);
            EXPECT_EQ(shellCalls, web.Addresses().size());
        }
    }
    // The page shown has not changed, and the server was asked for nothing else.
    EXPECT_EQ(base + "/login.html", browser.GetDocumentUrl().str());
    EXPECT_EQ(1u, server.RequestLines().size());

    // Without the key the same address is an ordinary navigation.
    SetTrustedHosts("");
    Go("http://evil.test/pay.html?item=1");
    EXPECT_EQ(2u, browser.befores.size());
    Settle(300);
    EXPECT_EQ(shellCalls, web.Addresses().size());
}

// An address that could split the browser's command line reaches it as one argument.
TEST_F(Trust, TheShellGetsOneArgument) {
    standin::WebBrowser web;
    ASSERT_TRUE(web.Ready());
    SetTrustedHosts(kTrustedPort);
    // Fired as the control reports a page's navigation, with what it may leave unencoded.
    EXPECT_TRUE(Before(L"http://evil.test/a b\"--flag=1\" c"));
    ASSERT_TRUE(PumpUntil([&] { return !web.Addresses().empty(); }, 5000));
    EXPECT_EQ("http://evil.test/a%20b%22--flag=1%22%20c", web.Addresses()[0]);
}

// ---- the hand-off ---------------------------------------------------------------------------

TEST_F(Trust, OnlyTrustedAddressesCountForTheHandOff) {
    standin::WebBrowser web;
    ASSERT_TRUE(web.Ready());
    SetTrustedHosts(kTrustedPort);
    const struct {
        const char* url;
        bool flagAfter;
        bool starts;
        bool refused;
    } steps[] = {
        {"http://evil.test/web\\main/a.html#abc", false, false, true},
        {"http://127.0.0.1:8765/g/start.html#abc", false, false, false},
        {"C:\\g\\web\\main.html", false, false, true},  // "file:" is not listed
        {"http://127.0.0.1:8765/web\\main/s.html", true, false, false},
        {"http://evil.test/g/start.html#abc", true, false, true},
        {"http://127.0.0.1:8765/g/start.html#abc", true, true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.url);
        const size_t refused = browser.refused.size();
        Go(step.url);
        EXPECT_EQ(step.refused, browser.refused.size() > refused);
        EXPECT_EQ(step.flagAfter, g_bMainPageSeen);
        EXPECT_EQ(step.starts ? 1u : 0u, browser.launches.size());
    }
    ASSERT_EQ(1u, browser.launches.size());
    EXPECT_EQ("abc|http://127.0.0.1:8765/g/", browser.launches[0]);

    // A script address is let through (it runs in the page shown) but never hands off.
    g_bMainPageSeen = true;
    EXPECT_FALSE(
        browser.OnBeforeNavigate2("javascript:'web\\main http://x/#abc'", "", nullptr, 0, ""));
    EXPECT_EQ(1u, browser.launches.size());
}

// A listed address that answers with a redirect to another host: the document that arrives
// is not the launcher's to show. It is stopped, the player's browser gets it, the launcher's
// own page says so, and nothing it does (commands, its own navigation to a listed address
// with a fragment) counts while it is there.
TEST_F(Trust, ADocumentLeftByARedirectDoesNotStay) {
    standin::WebBrowser web;
    ASSERT_TRUE(web.Ready());
    SetTrustedHosts(kTrustedPort);
    TestScriptHost page(external);
    ASSERT_TRUE(page.Ready());
    RegisterPageCommands(&browser);
    NavigateSpy spy(browser.GetBrowser());
    g_bMainPageSeen = true;

    // What the control reports after "http://127.0.0.1:8765/pay.html" answered 302.
    PageShown(browser, L"http://evil.test/landing.html?from=pay");
    ASSERT_TRUE(PumpUntil([&] { return !web.Addresses().empty(); }, 5000));
    EXPECT_EQ("http://evil.test/landing.html?from=pay", web.Addresses()[0]);
    EXPECT_EQ(L"error 80070005", page.EvalText(L"external.home()"));
    // Its own navigation to a listed address, before the launcher's page takes its place.
    Before(L"http://127.0.0.1:8765/g/start.html#chosen-by-evil");
    EXPECT_TRUE(browser.launches.empty());

    // The launcher's page comes by a posted request: on a busy machine after more than 100 ms.
    ASSERT_TRUE(PumpUntil([] { return !NavigateSpy::Calls().empty(); }, 5000));
    const std::wstring shown = NavigateSpy::Calls().back().url;
    EXPECT_EQ(0u, shown.find(errorpage::BuiltInPage()))
        << winlib::ToNarrow(shown.data(), shown.size(), CP_ACP);
    EXPECT_NE(std::wstring::npos, shown.find(L"status=0xA0000001"));
    EXPECT_NE(std::wstring::npos, shown.find(L"url=http://evil.test/landing.html"))
        << "its retry opens the page in the player's browser again";

    // A listed document is shown as before, and counts.
    PageShown(browser, L"http://127.0.0.1:8765/game.html");
    EXPECT_EQ(L"undefined", page.EvalText(L"external.home()"));
    Before(L"http://127.0.0.1:8765/g/start.html#abc");
    ASSERT_EQ(1u, browser.launches.size());
    EXPECT_EQ("abc|http://127.0.0.1:8765/g/", browser.launches[0]);
    EXPECT_EQ(1u, web.Addresses().size());

    // A document that completes at another address than it arrived with is read again.
    VARIANT completed = Text(L"http://evil.test/after.html");
    Fire(browser.GetEventSink(), DISPID_DOCUMENTCOMPLETE, {Dispatch(topLevel), ByRef(&completed)});
    VariantClear(&completed);
    ASSERT_TRUE(PumpUntil([&] { return web.Addresses().size() == 2; }, 5000));
    EXPECT_EQ("http://evil.test/after.html", web.Addresses()[1]);
    EXPECT_EQ(L"error 80070005", page.EvalText(L"external.home()"));
}

// The launcher's reader against the system's own (the URI reader the browser uses): on a
// table of addresses, whatever the launcher reads, the system reads the same host and port.
TEST(TrustReader, ReadsWhatTheSystemsUriReaderReads) {
    const wchar_t* addresses[] = {
        L"http://example.com/",
        L"HTTPS://WWW.Example.COM:8443/a?b#c",
        L"http://127.0.0.1:8765/x",
        L"http://[::1]:81/",
        L"http://[0:0::1]/",
        L"http://login.ex\x0101mple.com/",
        L"http://login.xn--exmple-4za.com/",
        L"http://example.com./",
        L"https://a.b.example.com/",
        L"http://example.com:80/",
        L"https://example.com:443/",
        L"http://0x7f.0.0.1/",
        L"http://example.com@evil.test/",
        L"http://T\x0E01@A/x.html",
        L"http://ex ample.com/",
    };
    int compared = 0;
    for (const wchar_t* address : addresses) {
        const std::string ascii = TrustAddress(address);
        SCOPED_TRACE(ascii);
        const trust::Address ours = trust::ReadAddress(ascii);
        if (!ours.readable) continue;  // refusing is always allowed
        IUri* uri = nullptr;
        ASSERT_EQ(S_OK, ::CreateUri(winlib::ToWide(ascii, CP_UTF8).c_str(), Uri_CREATE_CANONICALIZE,
                                    0, &uri));
        BSTR host = nullptr;
        DWORD port = 0;
        uri->GetHost(&host);
        uri->GetPort(&port);
        std::wstring theirs(host ? host : L"", host ? ::SysStringLen(host) : 0);
        ::SysFreeString(host);
        uri->Release();
        // The system gives IPv6 hosts without their brackets.
        if (!ours.host.empty() && ours.host.front() == '[') theirs = L"[" + theirs + L"]";
        std::string narrowed = winlib::ToNarrow(theirs.data(), theirs.size(), CP_UTF8);
        for (char& c : narrowed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!narrowed.empty() && narrowed.back() == '.') narrowed.pop_back();
        EXPECT_EQ(ours.host, narrowed);
        EXPECT_EQ(static_cast<DWORD>(ours.port), port);
        ++compared;
    }
    EXPECT_GE(compared, 8);
}

// ---- show_game ------------------------------------------------------------------------------

TEST(TrustLogin, ShowGameOpensOnlyATrustedAddress) {
    TestComApartment com;
    CConfigStore::Instance().Reset({
        {"login_url", "about:blank"},
        {"login_browserctrl_width", "300"},
        {"login_browserctrl_height", "200"},
        {"trusted_hosts", kTrustedPort},
    });
    CMainDlg login;
    ASSERT_TRUE(login.Background()->Create());
    login.Background()->ShowWindow(SW_SHOW);
    Settle();
    auto* host = dynamic_cast<SimpleBrowser*>(CWnd::FromHandlePermanent(login.GetDlgItem(1001)));
    ASSERT_NE(nullptr, host);
    PageShown(*host, L"http://127.0.0.1:8765/login.html");
    TestScriptHost page(host->GetUIHandler()->External());
    ASSERT_TRUE(page.Ready());

    // Whatever game window opens is noted and closed again.
    std::vector<std::string> opened;
    auto closeGame = [&] {
        return std::make_unique<gamerun::Later>(
            [] { return gamerun::GameWindows().size() == 1; },
            [&] {
                opened.push_back(gamerun::GameWindows()[0]->StartPage().str());
                gamerun::GameWindows()[0]->PostMessage(WM_CLOSE);
            });
    };
    auto closer = closeGame();
    EXPECT_EQ(L"undefined", page.EvalText(L"external.show_game('http://evil.test/game.html')"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(login.Background()->IsWindowVisible());

    if (!opened.empty()) closer = closeGame();
    EXPECT_EQ(L"undefined",
              page.EvalText(L"external.show_game('http://127.0.0.1:8765/game.html')"));
    EXPECT_EQ(std::vector<std::string>{"http://127.0.0.1:8765/game.html"}, opened);
    login.Background()->DestroyWindow();
    Settle();
    CConfigStore::Instance().Reset({});
}

// ---- pop-ups --------------------------------------------------------------------------------

BOOL CALLBACK CollectPopup(HWND hwnd, LPARAM param) {
    if (auto* popup = dynamic_cast<CPopupWindow*>(CWnd::FromHandlePermanent(hwnd)))
        reinterpret_cast<std::vector<CPopupWindow*>*>(param)->push_back(popup);
    return TRUE;
}

std::vector<CPopupWindow*> Popups() {
    std::vector<CPopupWindow*> found;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectPopup, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A new window's arguments as the control sends them: the host hands back the new browser
// through `created` and may cancel.
struct NewWindow {
    IDispatch* created = nullptr;
    VARIANT_BOOL cancel = 77;

    ~NewWindow() {
        if (created) created->Release();
    }
    HRESULT Fire2(IDispatch* sink) { return Fire(sink, DISPID_NEWWINDOW2, {Created(), Cancel()}); }
    HRESULT Fire3(IDispatch* sink, const wchar_t* url) {
        VARIANT context = Text(L"http://127.0.0.1:8765/game.html");
        VARIANT address = Text(url);
        const HRESULT hr =
            Fire(sink, DISPID_NEWWINDOW3, {Created(), Cancel(), Number(0), context, address});
        VariantClear(&context);
        VariantClear(&address);
        return hr;
    }

  private:
    VARIANT Created() {
        VARIANT v;
        V_VT(&v) = VT_BYREF | VT_DISPATCH;
        V_DISPATCHREF(&v) = &created;
        return v;
    }
    VARIANT Cancel() {
        VARIANT v;
        V_VT(&v) = VT_BYREF | VT_BOOL;
        V_BOOLREF(&v) = &cancel;
        return v;
    }
};

// Whether two interface pointers are the same object.
bool SameObject(IUnknown* a, IUnknown* b) {
    if (!a || !b) return false;
    IUnknown* ua = nullptr;
    IUnknown* ub = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    const bool same = ua && ua == ub;
    if (ua) ua->Release();
    if (ub) ub->Release();
    return same;
}

// What the engine does with the browser it was handed: opens the pop-up's page in it.
void EngineOpens(IDispatch* created, const wchar_t* url) {
    IWebBrowser2* browser = nullptr;
    ASSERT_EQ(S_OK, created->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)));
    BSTR address = SysAllocString(url);
    browser->Navigate(address, nullptr, nullptr, nullptr, nullptr);
    SysFreeString(address);
    browser->Release();
}

class Popup : public Trust {
  protected:
    void TearDown() override {
        for (CPopupWindow* popup : Popups()) popup->DestroyWindow();
        Trust::TearDown();
    }
    IDispatch* Sink() { return browser.GetEventSink(); }
};

TEST_F(Popup, OpensInALauncherWindowWithABrowserOfItsOwn) {
    NewWindow asked;
    EXPECT_EQ(S_OK, asked.Fire3(Sink(), L"http://127.0.0.1:1/pay.html"));
    EXPECT_EQ(VARIANT_FALSE, asked.cancel);
    ASSERT_NE(nullptr, asked.created);
    ASSERT_EQ(1u, Popups().size());
    CPopupWindow* popup = Popups()[0];
    EXPECT_EQ(dialog.m_hWnd, ::GetWindow(popup->m_hWnd, GW_OWNER));
    EXPECT_FALSE(popup->IsWindowVisible());  // until its page starts loading
    SimpleBrowser& own = popup->Browser();
    ASSERT_NE(nullptr, own.GetBrowser());
    EXPECT_TRUE(SameObject(own.GetBrowser(), asked.created));
    EXPECT_FALSE(SameObject(browser.GetBrowser(), asked.created));
    EXPECT_NE(nullptr, ::GetDlgItem(own.m_hWnd, SimpleBrowser::kControlId));
    VARIANT_BOOL registered = VARIANT_FALSE;
    own.GetBrowser()->get_RegisterAsBrowser(&registered);
    EXPECT_EQ(VARIANT_TRUE, registered);

    EngineOpens(asked.created, L"http://127.0.0.1:1/pay.html");
    EXPECT_TRUE(PumpUntil([&] { return popup->IsWindowVisible() != FALSE; }, 3000));
    // The browser fills the frame.
    RECT client = popup->GetClientRect();
    RECT host{};
    ::GetWindowRect(own.m_hWnd, &host);
    EXPECT_EQ(client.right, host.right - host.left);
    EXPECT_EQ(client.bottom, host.bottom - host.top);

    // The page's title, the size window.open asks for.
    VARIANT title = Text(L"Top-up");
    Fire(own.GetEventSink(), DISPID_TITLECHANGE, {title});
    VariantClear(&title);
    EXPECT_EQ("Top-up", popup->GetWindowText().str());
    Fire(own.GetEventSink(), DISPID_WINDOWSETWIDTH, {Number(500)});
    Fire(own.GetEventSink(), DISPID_WINDOWSETHEIGHT, {Number(300)});
    client = popup->GetClientRect();
    EXPECT_EQ(500, client.right);
    EXPECT_EQ(300, client.bottom);

    // Its page gets no page commands; the opener's page keeps its own.
    PageShown(browser, L"http://127.0.0.1:8765/game.html");
    PageShown(own, L"http://127.0.0.1:1/pay.html");
    TestScriptHost popupPage(own.GetUIHandler()->External());
    ASSERT_TRUE(popupPage.Ready());
    EXPECT_EQ(L"error 80004005", popupPage.EvalText(L"external.home()"));
    EXPECT_EQ(L"error 80004005", popupPage.EvalText(L"'home' in external"));  // no names at all
    EXPECT_EQ(0, browser.reloads);
    EXPECT_EQ(&browser, external->Owner());

    // window.close() from its page closes it.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT isChild;
    V_VT(&isChild) = VT_BOOL;
    V_BOOL(&isChild) = VARIANT_FALSE;
    VARIANT cancelRef;
    V_VT(&cancelRef) = VT_BYREF | VT_BOOL;
    V_BOOLREF(&cancelRef) = &cancel;
    Fire(own.GetEventSink(), DISPID_WINDOWCLOSING, {isChild, cancelRef});
    EXPECT_EQ(VARIANT_TRUE, cancel);  // the launcher closes it, not the engine
    EXPECT_TRUE(PumpUntil([] { return Popups().empty(); }, 3000));
}

// The engine may ask first without the address, then with it: one window serves both.
TEST_F(Popup, AskedTwiceForOneWindowOpensOne) {
    NewWindow first;
    EXPECT_EQ(S_OK, first.Fire2(Sink()));
    ASSERT_NE(nullptr, first.created);
    NewWindow second;
    EXPECT_EQ(S_OK, second.Fire3(Sink(), L"http://127.0.0.1:1/pay.html"));
    ASSERT_NE(nullptr, second.created);
    EXPECT_TRUE(SameObject(first.created, second.created));
    EXPECT_EQ(1u, Popups().size());

    // Once its page has started, a new request gets a new window.
    EngineOpens(second.created, L"http://127.0.0.1:1/pay.html");
    PumpUntil([&] { return Popups()[0]->IsWindowVisible() != FALSE; }, 3000);
    NewWindow third;
    third.Fire3(Sink(), L"http://127.0.0.1:1/forum.html");
    EXPECT_FALSE(SameObject(first.created, third.created));
    EXPECT_EQ(2u, Popups().size());
}

TEST_F(Popup, AnUntrustedPopupGoesToThePlayersBrowser) {
    standin::WebBrowser web;
    ASSERT_TRUE(web.Ready());
    SetTrustedHosts(kTrustedPort);
    PageShown(browser, L"http://127.0.0.1:8765/login.html");

    NewWindow untrusted;
    untrusted.Fire3(Sink(), L"http://evil.test/ad.html");
    EXPECT_EQ(VARIANT_TRUE, untrusted.cancel);
    EXPECT_EQ(nullptr, untrusted.created);
    EXPECT_TRUE(Popups().empty());
    ASSERT_TRUE(PumpUntil([&] { return web.Addresses().size() == 1; }, 5000));
    EXPECT_EQ("http://evil.test/ad.html", web.Addresses()[0]);

    // Asked first without the address: the window made for it goes again.
    NewWindow first, second;
    first.Fire2(Sink());
    EXPECT_EQ(1u, Popups().size());
    second.Fire3(Sink(), L"http://evil.test/second.html");
    EXPECT_EQ(VARIANT_TRUE, second.cancel);
    EXPECT_TRUE(PumpUntil([] { return Popups().empty(); }, 3000));
    ASSERT_TRUE(PumpUntil([&] { return web.Addresses().size() == 2; }, 5000));

    // Never told the address: the pop-up's own first navigation decides, as in any browser.
    NewWindow only;
    only.Fire2(Sink());
    ASSERT_EQ(1u, Popups().size());
    EngineOpens(only.created, L"http://evil.test/third.html");
    EXPECT_TRUE(PumpUntil([] { return Popups().empty(); }, 3000));
    ASSERT_TRUE(PumpUntil([&] { return web.Addresses().size() == 3; }, 5000));
    EXPECT_EQ("http://evil.test/third.html", web.Addresses()[2]);

    // A trusted one opens in the launcher.
    NewWindow trusted;
    trusted.Fire3(Sink(), L"http://127.0.0.1:8765/pay.html");
    EXPECT_EQ(VARIANT_FALSE, trusted.cancel);
    EXPECT_EQ(1u, Popups().size());
}

// Only a trusted page opens a launcher window: from any other (the error page too) an empty
// window or one of script would be a window without an address bar for it to fill. Its web
// pop-ups, listed or not, go to the player's browser.
TEST_F(Popup, APageOutsideTheListOpensNoLauncherWindow) {
    standin::WebBrowser web;
    ASSERT_TRUE(web.Ready());
    SetTrustedHosts(kTrustedPort);
    // The page itself is one no navigation led to (a redirect): it goes to the player's
    // browser too.
    PageShown(browser, L"http://evil.test/ad.html");
    ASSERT_TRUE(PumpUntil([&] { return web.Addresses().size() == 1; }, 5000));
    for (const wchar_t* address : {L"about:blank", L"javascript:document.write('x')", L""}) {
        SCOPED_TRACE(TrustAddress(address));
        NewWindow asked;
        if (*address)
            asked.Fire3(Sink(), address);
        else
            asked.Fire2(Sink());
        EXPECT_EQ(VARIANT_TRUE, asked.cancel);
        EXPECT_EQ(nullptr, asked.created);
        EXPECT_TRUE(Popups().empty());
    }
    NewWindow listed;
    listed.Fire3(Sink(), L"http://127.0.0.1:8765/pay.html");
    EXPECT_EQ(VARIANT_TRUE, listed.cancel);
    EXPECT_TRUE(Popups().empty());
    ASSERT_TRUE(PumpUntil([&] { return web.Addresses().size() == 2; }, 5000));
    EXPECT_EQ("http://127.0.0.1:8765/pay.html", web.Addresses()[1]);

    // The same from a listed page opens the launcher's own window.
    PageShown(browser, L"http://127.0.0.1:8765/login.html");
    NewWindow blank;
    blank.Fire3(Sink(), L"about:blank");
    EXPECT_EQ(VARIANT_FALSE, blank.cancel);
    EXPECT_EQ(1u, Popups().size());
}

// Keys for the pop-up's page reach its engine first (Tab between fields, Enter), as in the
// launcher's other windows; a key the engine leaves goes on to the page.
TEST_F(Popup, PageKeysReachThePopupsPage) {
    NewWindow asked;
    asked.Fire3(Sink(), L"http://127.0.0.1:1/pay.html");
    ASSERT_EQ(1u, Popups().size());
    CPopupWindow* popup = Popups()[0];
    EngineOpens(asked.created, L"http://127.0.0.1:1/pay.html");
    ASSERT_TRUE(PumpUntil([&] { return popup->IsWindowVisible() != FALSE; }, 3000));
    standin::ActiveObject* active = standin::NameActiveObject(popup->Browser().GetBrowser());
    ASSERT_NE(nullptr, active);
    standin::Field field(::GetDlgItem(popup->Browser().m_hWnd, SimpleBrowser::kControlId));
    ASSERT_NE(nullptr, field.Handle());
    ::SetFocus(field.Handle());
    active->Take(standin::Keys(WM_KEYDOWN, {VK_TAB, VK_RETURN}));
    for (WPARAM key : {WPARAM{VK_TAB}, WPARAM{VK_RETURN}, WPARAM{'B'}}) {
        ::PostMessageA(field.Handle(), WM_KEYDOWN, key, 1);
        Settle(40);
    }
    EXPECT_TRUE(active->WasOffered(WM_KEYDOWN, VK_TAB));
    EXPECT_TRUE(active->WasOffered(WM_KEYDOWN, VK_RETURN));
    EXPECT_TRUE(active->WasOffered(WM_KEYDOWN, 'B'));
    EXPECT_FALSE(field.Received(WM_KEYDOWN, VK_TAB)) << "taken by the page's engine";
    EXPECT_FALSE(field.Received(WM_KEYDOWN, VK_RETURN));
    EXPECT_TRUE(field.Received(WM_KEYDOWN, 'B'));
    active->Release();
}

TEST_F(Popup, PopupsGoWithTheWindowOfTheirOpener) {
    NewWindow asked;
    asked.Fire3(Sink(), L"http://127.0.0.1:1/pay.html");
    ASSERT_EQ(1u, Popups().size());
    dialog.DestroyWindow();
    EXPECT_TRUE(Popups().empty());
}

// ---- a client that does not start -----------------------------------------------------------

TEST_F(Trust, AClientThatCannotStartIsShownAndTheLauncherStays) {
    char temp[MAX_PATH] = "";
    ::GetTempPathA(MAX_PATH, temp);
    const std::string missing = std::string(temp) + "no-such-folder\\tarnwebgame.exe";
    const std::string notAProgram = std::string(temp) + "trust-test-client.exe";
    HANDLE file = ::CreateFileA(notAProgram.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ::WriteFile(file, "not a program", 13, &written, nullptr);
    ::CloseHandle(file);

    const std::string folder = std::string(temp) + "trust-test-client-folder.exe";
    ::CreateDirectoryA(folder.c_str(), nullptr);

    const struct {
        std::string client;
        DWORD error;
    } clients[] = {{missing, ERROR_PATH_NOT_FOUND},
                   {notAProgram, ERROR_BAD_EXE_FORMAT},
                   {folder, ERROR_FILE_NOT_FOUND}};  // the shell would open the folder
    for (const auto& c : clients) {
        SCOPED_TRACE(c.client);
        browser.client = c.client;
        gamerun::BoxAnswers answers({IDOK});
        EXPECT_FALSE(
            browser.OnBeforeNavigate2("http://h/web\\main/s.html#abc", "", nullptr, 0, ""));
        ASSERT_EQ(1u, answers.Seen().size());
        const gamerun::BoxAnswers::Box& box = answers.Seen()[0];
        EXPECT_EQ(L"\x63D0\x793A", box.caption);  // 提示
        EXPECT_EQ(ClientStartFailureText(c.client.c_str(), c.error), box.text);
        EXPECT_NE(std::wstring::npos, box.text.find(winlib::ToWide(c.client, CP_ACP)));
        EXPECT_FALSE(box.hasCancel);
        // The launcher goes on: the flag is set, no parameters are kept, the window stays.
        EXPECT_TRUE(g_bMainPageSeen);
        EXPECT_TRUE(browser.GetLaunchParams().IsEmpty());
        EXPECT_TRUE(::IsWindow(dialog.m_hWnd));
    }
    ::DeleteFileA(notAProgram.c_str());
    ::RemoveDirectoryA(folder.c_str());
}

// The skin's notice: its texts in full, whatever the ANSI code page lacks of them, each label
// running on when it ends in an East Asian or full-width character and taking a space
// otherwise; in a box with the skin's caption.
void ExpectTheSkinsNotice() {
    using skintexts::MixedText;
    TestComApartment com;
    testfs::WorkingFolder folder("notice-texts");
    const char client[] = "C:\\Games\\tarnwebgame.exe";
    skintexts::Load(skintexts::MixedTexts({skin::Reader::Browsers, skin::Reader::Launcher}));
    const std::wstring text = ClientStartFailureText(client, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(
        0u, text.find(MixedText("client_notice") + L"\n\n" + MixedText("client_notice_program") +
                      L" C:\\Games\\tarnwebgame.exe\n" + MixedText("client_notice_reason") + L" "))
        << text;
    EXPECT_NE(std::wstring::npos, text.find(L" (" + MixedText("client_notice_errorcode") + L" 2)"))
        << text;
    {
        gamerun::BoxAnswers answers({IDOK});
        ShowClientStartFailure(nullptr, client, ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(1u, answers.Seen().size());
        EXPECT_EQ(MixedText("message_caption"), answers.Seen()[0].caption);
        EXPECT_EQ(text, answers.Seen()[0].text);
    }

    const struct {
        const wchar_t* label;
        const wchar_t* followed;  // by the client's path
    } labels[] = {
        {L"Program:", L"Program: C:\\"},
        {L"\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x0430:",
         L"\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x0430: C:\\"},
        {L"\x7A0B\x5E8F\xFF1A",
         L"\x7A0B\x5E8F\xFF1A"
         L"C:\\"},  // 程序：
        {L"\x7A0B\x5E8F",
         L"\x7A0B\x5E8F"
         L"C:\\"},  // 程序
        {L"\x30D7\x30ED\x30B0\x30E9\x30E0",
         L"\x30D7\x30ED\x30B0\x30E9\x30E0"
         L"C:\\"},  // プログラム
        {L"\xD504\xB85C\xADF8\xB7A8",
         L"\xD504\xB85C\xADF8\xB7A8"
         L"C:\\"},  // 프로그램
    };
    for (const auto& l : labels) {
        skintexts::Load({{"client_notice_program", l.label}});
        EXPECT_NE(std::wstring::npos, ClientStartFailureText(client, ERROR_FILE_NOT_FOUND)
                                          .find(L"\n\n" + std::wstring(l.followed)))
            << winlib::ToNarrow(l.label, wcslen(l.label), CP_UTF8);
    }
    CConfigStore::Instance().Reset({});
}

TEST(ClientNotice, IsTheSkinsUnderAWesternCodePage) {
    ASSERT_EQ(1252u, ::GetACP()) << "the Western ANSI code page (LC_ALL=C.UTF-8)";
    ExpectTheSkinsNotice();
}

// Needs code page 936: the test command runs the double-byte tests under LC_ALL=zh_CN.UTF-8.
TEST(ClientNotice, IsTheSkinsUnderTheDoubleByteCodePage) {
    ASSERT_EQ(936u, ::GetACP()) << "the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
    ExpectTheSkinsNotice();
}

TEST(ClientNotice, NamesTheClientAndTheSystemsReason) {
    const std::wstring text =
        ClientStartFailureText("C:\\Games\\tarnwebgame.exe", ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(
        0u, text.find(
                L"\x65E0\x6CD5\x542F\x52A8\x6E38\x620F\x5BA2\x6237\x7AEF"));  // 无法启动游戏客户端
    EXPECT_NE(std::wstring::npos, text.find(L"C:\\Games\\tarnwebgame.exe"));
    wchar_t reason[256] = L"";
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     ERROR_FILE_NOT_FOUND, 0, reason, 256, nullptr);
    std::wstring expected(reason);
    while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r' ||
                                 expected.back() == L' ' || expected.back() == L'.'))
        expected.pop_back();
    ASSERT_FALSE(expected.empty());
    EXPECT_NE(std::wstring::npos, text.find(expected + L" (\x9519\x8BEF\x4EE3\x7801 2)"));
    // An error the system has no words for is named by its number.
    const std::wstring unknown = ClientStartFailureText("x.exe", 0x2FFFFFFF);
    EXPECT_NE(std::wstring::npos, unknown.find(L"\x9519\x8BEF\x4EE3\x7801 805306367"));
    // A reason whose words name the program ("%1 is not a valid Win32 application") names it.
    const std::wstring badFormat =
        ClientStartFailureText("C:\\Games\\tarnwebgame.exe", ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(std::wstring::npos, badFormat.find(L"%1"));
    const size_t first = badFormat.find(L"C:\\Games\\tarnwebgame.exe");
    ASSERT_NE(std::wstring::npos, first);
    EXPECT_NE(std::wstring::npos, badFormat.find(L"C:\\Games\\tarnwebgame.exe", first + 1))
        << "in the reason too";
}

}  // namespace

namespace {

// The launcher carries the public suffix list: "*." over any public suffix trusts nothing,
// the longer ones ("co.uk", "github.io") as well as single labels.
TEST(TrustList, AWildcardOverAPublicSuffixTrustsNothing) {
    CConfigStore::Instance().Reset(
        {{"trusted_hosts", "*.co.uk *.github.io *.com *.example.co.uk *.game.github.io"}});
    const trust::HostList hosts = ConfiguredTrustedHosts();
    ASSERT_EQ(2u, hosts.hosts.size());
    EXPECT_EQ("example.co.uk", hosts.hosts[0].host);
    EXPECT_EQ("game.github.io", hosts.hosts[1].host);
    EXPECT_FALSE(trust::Matches(hosts, "http://evil.co.uk/"));
    EXPECT_FALSE(trust::Matches(hosts, "https://attacker.github.io/"));
    EXPECT_TRUE(trust::Matches(hosts, "https://www.example.co.uk/"));
    CConfigStore::Instance().Reset({});
}

}  // namespace
