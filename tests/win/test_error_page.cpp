// The launcher's error page: the built-in page among the executable's resources, its address
// and the operator's page; a browser host in a test dialog that fails for real under Wine (no
// page ever loads there, and every top-level navigation ends in NavigateError), and one driven
// with the events the control sends: what is cancelled, what is navigated to, the retry, the
// end of the chain of error pages, and trust.
#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BrowserEvents.h"
#include "GameRun.h"
#include "NavigateSpy.h"
#include "RefreshSpy.h"
#include "ScriptHost.h"
#include "SkinTexts.h"
#include "Variants.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "browser/ErrorPages.h"
#include "browser/PageCommands.h"
#include "browser/SimpleBrowser.h"
#include "browser/portable/ErrorPage.h"
#include "browser/portable/ErrorPage.h"
#include "diag/Log.h"
#include "test_browser_ids.h"
#include "winlib/Dialog.h"
#include "winlib/Text.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// The HTML resource under the page's name in `module`; empty when there is none.
std::string PageResource(HMODULE module) {
    HRSRC found = ::FindResourceW(module, L"ERROR.HTML", MAKEINTRESOURCEW(23));
    if (!found) return std::string();
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    return bytes ? std::string(static_cast<const char*>(bytes), ::SizeofResource(module, found))
                 : std::string();
}

// The page the kit holds is the page the executables carry, byte for byte: the launcher's own
// and this test program's, whose browser shows it here.
TEST(BuiltInErrorPage, IsAmongTheExecutablesResources) {
    const std::string page = ReadFile("..\\..\\kit\\error-page.html");
    ASSERT_GT(page.size(), 1000u);
    EXPECT_EQ(page, PageResource(::GetModuleHandleW(nullptr)));

    const std::wstring launcher = ModuleFolder() + L"\\launcher.exe";
    HMODULE module = ::LoadLibraryExW(launcher.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, module) << "launcher.exe is built beside the tests";
    EXPECT_EQ(page, PageResource(module));
    ::FreeLibrary(module);
}

TEST(BuiltInErrorPage, ItsAddressNamesTheExecutableWhateverItsFolderIsCalled) {
    const struct {
        const wchar_t* path;
        const wchar_t* address;
    } cases[] = {
        {L"C:\\Games\\launcher.exe", L"res://C:\\Games\\launcher.exe/ERROR.HTML"},
        // Spaces, a character outside most code pages, and what would end the path early.
        {L"C:\\Program Files\\\x661f\x57df #1\\100%\\launcher.exe",
         L"res://C:\\Program%20Files\\\x661f\x57df%20%231\\100%25\\launcher.exe/ERROR.HTML"},
        {L"\\\\server\\games\\l?.exe", L"res://\\\\server\\games\\l%3F.exe/ERROR.HTML"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.address, errorpage::BuiltInPageFor(c.path));

    wchar_t self[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(errorpage::BuiltInPageFor(self), errorpage::BuiltInPage());
}

// The operator's page: data\<error_page> under the current directory, as a file address,
// with the failure in its query; the built-in page gets the same after '#'.
TEST(OperatorErrorPage, IsAFileOfTheDataFolderWithTheFailureInItsQuery) {
    TestComApartment com;
    testfs::WorkingFolder folder("error page #1");
    CConfigStore::Instance().Reset({});
    EXPECT_EQ(L"", errorpage::OperatorPage());
    EXPECT_EQ(L"", errorpage::AddressFor(errorpage::Page::Operator, L"http://h/", 404));

    CConfigStore::Instance().Reset({{"error_page", "offline.html"}});
    std::string path = folder.Path("data\\offline.html");
    std::wstring expected = L"file:///";
    for (char c : path) {
        if (c == ' ')
            expected += L"%20";
        else if (c == '#')
            expected += L"%23";
        else
            expected += c == '\\' ? L'/' : static_cast<wchar_t>(c);
    }
    const std::wstring page = errorpage::OperatorPage();
    EXPECT_EQ(expected, page);

    const std::wstring failed = L"http://h/\x767b\x5f55.html?a=1&b=2#top";
    const std::wstring address = errorpage::AddressFor(errorpage::Page::Operator, failed, 404);
    EXPECT_EQ(page +
                  L"?url=http://h/%E7%99%BB%E5%BD%95.html?a%3D1%26b%3D2%23top&status=404&"
                  L"reason=%E9%A1%B5%E9%9D%A2%E4%B8%8D%E5%AD%98%E5%9C%A8%E3%80%82",
              address);
    EXPECT_EQ(errorpage::BuiltInPage() + L"#" + address.substr(page.size() + 1),
              errorpage::AddressFor(errorpage::Page::BuiltIn, failed, 404));
    EXPECT_EQ(L"", errorpage::AddressFor(errorpage::Page::None, failed, 404));
    CConfigStore::Instance().Reset({});
}

// The parameters of a page's address after `carrier`, decoded from UTF-8.
std::map<std::string, std::wstring> ParametersOf(const std::wstring& address, wchar_t carrier) {
    std::map<std::string, std::wstring> out;
    const size_t start = address.find(carrier);
    if (start == std::wstring::npos) return out;
    const std::string text =
        winlib::ToNarrow(address.data() + start + 1, address.size() - start - 1, CP_UTF8);
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('&', begin);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(begin, end - begin);
        const size_t equals = part.find('=');
        if (equals != std::string::npos)
            out[part.substr(0, equals)] =
                winlib::ToWide(errorpage::DecodeComponent(part.substr(equals + 1)), CP_UTF8);
        begin = end + 1;
    }
    return out;
}

// The skin's texts in the address: its reason for the status, to either page, and the built-in
// page's own texts, to that page only; in full, whatever the ANSI code page lacks of them.
void ExpectTheSkinsTextsInTheAddress() {
    using skintexts::MixedText;
    TestComApartment com;
    testfs::WorkingFolder folder("error-texts");
    skintexts::Entries entries = skintexts::MixedTexts({skin::Reader::Browsers});
    entries.push_back({"error_page", L"offline.html"});
    skintexts::Load(entries);
    const std::wstring failed = L"http://h/a?b=1";
    // A status of each reason, one a network error as an HRESULT.
    std::set<std::string> reasons;
    for (uint32_t status :
         {0x800C0004u, 0x800C0005u, 408u, 0x800C0008u, 0x800C0007u, 500u, 503u, 404u, 403u, 401u,
          400u, 0x800C0002u, 0x800C0014u, 0x800C000Eu, 0x800C000Au, 0x80040154u,
          errorpage::kOpenedInPlayersBrowser, 0x80072EE7u}) {
        SCOPED_TRACE(status);
        reasons.insert(errorpage::ReasonKey(status));
        const std::wstring reason = MixedText(errorpage::ReasonKey(status));
        std::map<std::string, std::wstring> expected = {
            {"url", failed},
            {"status", winlib::ToWide(errorpage::StatusText(status), CP_UTF8)},
            {"reason", reason}};
        EXPECT_EQ(
            expected,
            ParametersOf(errorpage::AddressFor(errorpage::Page::Operator, failed, status), L'?'));
        for (const char* key : {"title", "retry", "hint", "errorcode"})
            expected[key] = MixedText("error_page_" + std::string(key));
        EXPECT_EQ(
            expected,
            ParametersOf(errorpage::AddressFor(errorpage::Page::BuiltIn, failed, status), L'#'));
    }
    size_t reasonKeys = 0;
    for (const skin::TextKey& text : skin::TextKeys())
        reasonKeys += std::string(text.name).rfind("error_reason_", 0) == 0 ? 1 : 0;
    EXPECT_EQ(reasonKeys, reasons.size()) << "every reason";
    CConfigStore::Instance().Reset({});
}

TEST(ErrorPageTexts, AreTheSkinsUnderAWesternCodePage) {
    ASSERT_EQ(1252u, ::GetACP()) << "the Western ANSI code page (LC_ALL=C.UTF-8)";
    ExpectTheSkinsTextsInTheAddress();
}

// Needs code page 936: the test command runs the double-byte tests under LC_ALL=zh_CN.UTF-8.
TEST(ErrorPageTexts, AreTheSkinsUnderTheDoubleByteCodePage) {
    ASSERT_EQ(936u, ::GetACP()) << "the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
    ExpectTheSkinsTextsInTheAddress();
}

// ---- the browser host ------------------------------------------------------------------------

// The launcher's log while the object lives, in a folder of its own at `level`; the lines of
// the browser, without their time ("ERROR [browser] ...").
class BrowserLog {
  public:
    explicit BrowserLog(const char* level) : m_folder("error page log") {
        const std::string appData = m_folder.Path("appdata");
        ::CreateDirectoryA(appData.c_str(), nullptr);
        char previous[32768] = "";
        m_had = ::GetEnvironmentVariableA("LOCALAPPDATA", previous, sizeof(previous)) > 0;
        m_previous = previous;
        ::SetEnvironmentVariableA("LOCALAPPDATA", appData.c_str());
        diag::Start();
        diag::SetLevel(level);
    }
    ~BrowserLog() {
        diag::Close();
        ::SetEnvironmentVariableA("LOCALAPPDATA", m_had ? m_previous.c_str() : nullptr);
    }
    BrowserLog(const BrowserLog&) = delete;
    BrowserLog& operator=(const BrowserLog&) = delete;

    std::vector<std::string> Lines() const {
        diag::Flush();
        const std::wstring path = diag::LogFilePath();
        std::ifstream in(winlib::ToNarrow(path.data(), path.size(), CP_ACP));
        std::vector<std::string> lines;
        // From the level on: the time and the process id go.
        const size_t time = std::string("2027-01-02 17:03:59.162 ").size();
        for (std::string line; std::getline(in, line);) {
            if (line.find("[browser]") == std::string::npos) continue;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t level = line.find("] ", time);
            lines.push_back(line.size() > time && line[time] == '[' && level != std::string::npos
                                ? line.substr(level + 2)
                                : line);
        }
        return lines;
    }

  private:
    testfs::WorkingFolder m_folder;
    bool m_had = false;
    std::string m_previous;
};

using gamerun::PumpUntil;
using gamerun::Settle;
using testevents::ByRef;
using testevents::Dispatch;
using testevents::Fire;
using testevents::PageShown;
using testvar::Number;
using testvar::Text;

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Every event the control sends, through a connection of its own beside the host's: counts
// the navigations that really began, whatever the host did with them.
class EventTrace : public IDispatch {
  public:
    struct Event {
        DISPID id;
        std::wstring url;
    };
    std::vector<Event> events;

    explicit EventTrace(IWebBrowser2* browser) {
        IConnectionPointContainer* points = nullptr;
        if (FAILED(browser->QueryInterface(IID_IConnectionPointContainer,
                                           reinterpret_cast<void**>(&points))))
            return;
        if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &m_point)) &&
            FAILED(m_point->Advise(this, &m_cookie))) {
            m_point->Release();
            m_point = nullptr;
        }
        points->Release();
    }
    ~EventTrace() {
        if (!m_point) return;
        m_point->Unadvise(m_cookie);
        m_point->Release();
    }
    EventTrace(const EventTrace&) = delete;
    EventTrace& operator=(const EventTrace&) = delete;

    bool Connected() const { return m_point != nullptr; }
    std::vector<std::wstring> Urls(DISPID id) const {
        std::vector<std::wstring> urls;
        for (const Event& e : events)
            if (e.id == id) urls.push_back(e.url);
        return urls;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
            *out = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // The address is the second argument of the navigation events (the arguments arrive
    // reversed).
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        std::wstring url;
        if (params && params->cArgs >= 2) {
            const VARIANT* arg = &params->rgvarg[params->cArgs - 2];
            if (V_VT(arg) == (VT_BYREF | VT_VARIANT)) arg = V_VARIANTREF(arg);
            if (V_VT(arg) == VT_BSTR && V_BSTR(arg)) url = V_BSTR(arg);
        }
        events.push_back({id, url});
        return S_OK;
    }

  private:
    IConnectionPoint* m_point = nullptr;
    DWORD m_cookie = 0;
};

// A host whose exits are observed: what reached the navigation handler (the hand-off and the
// main page are decided there), and the addresses the operator's trust turned away.
class ObservedBrowser : public SimpleBrowser {
  public:
    std::vector<std::string> befores;
    std::vector<std::string> refused;

    bool OnBeforeNavigate2(CString url, CString frame, const BYTE* postData, int postDataSize,
                           CString headers) override {
        befores.push_back(url.str());
        return SimpleBrowser::OnBeforeNavigate2(url, frame, postData, postDataSize, headers);
    }
    void OnNavigationRefused(CString url) override { refused.push_back(url.str()); }
};

class ErrorPageHost : public ::testing::Test {
  protected:
    void SetUp() override {
        g_bMainPageSeen = false;
        CConfigStore::Instance().Reset({});
        ASSERT_TRUE(dialog.Create());
        dialog.SetWindowPos(nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ASSERT_TRUE(browser.CreateFromPlaceholder(&dialog, 1012, "about:blank", 0, 24, 300, 200));
        Settle(100);
        ASSERT_EQ(S_OK, browser.GetBrowser()->QueryInterface(IID_IDispatch,
                                                             reinterpret_cast<void**>(&topLevel)));
        sink = browser.GetEventSink();
        // about:blank fails under Wine too; the test starts from a page that was shown.
        PageShown(browser, L"about:blank");
        browser.befores.clear();
    }
    void TearDown() override {
        if (topLevel) topLevel->Release();
        g_bMainPageSeen = false;
        CConfigStore::Instance().Reset({});
    }

    // BeforeNavigate2 of the top level (or of `source`) as the control sends it; the Cancel
    // it comes back with.
    VARIANT_BOOL Before(const std::wstring& url, IDispatch* source = nullptr) {
        VARIANT address = Text(url.c_str()), flags = Number(0), frame = Text(L""), post,
                headers = Text(L"");
        VariantInit(&post);
        VARIANT_BOOL cancel = 77;
        VARIANT cancelRef;
        V_VT(&cancelRef) = VT_BYREF | VT_BOOL;
        V_BOOLREF(&cancelRef) = &cancel;
        Fire(sink, DISPID_BEFORENAVIGATE2,
             {Dispatch(source ? source : topLevel), ByRef(&address), ByRef(&flags), ByRef(&frame),
              ByRef(&post), ByRef(&headers), cancelRef});
        for (VARIANT* v : {&address, &flags, &frame, &post, &headers}) VariantClear(v);
        return cancel;
    }

    // NavigateError (pDisp, URL, Frame, StatusCode, Cancel) as the control sends it; the
    // Cancel it comes back with.
    VARIANT_BOOL Error(const std::wstring& url, long status, IDispatch* source = nullptr) {
        VARIANT address = Text(url.c_str()), frame = Text(L""), code = Number(status);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT cancelRef;
        V_VT(&cancelRef) = VT_BYREF | VT_BOOL;
        V_BOOLREF(&cancelRef) = &cancel;
        Fire(sink, DISPID_NAVIGATEERROR,
             {Dispatch(source ? source : topLevel), ByRef(&address), ByRef(&frame), ByRef(&code),
              cancelRef});
        for (VARIANT* v : {&address, &frame, &code}) VariantClear(v);
        return cancel;
    }

    // The navigations the host asked for once its posted work ran.
    std::vector<NavigateSpy::Call> Navigated() {
        Settle(50);
        std::vector<NavigateSpy::Call> calls;
        calls.swap(NavigateSpy::Calls());
        return calls;
    }

    // A page's call of command `name` through the external object, as a script engine makes it.
    HRESULT Command(const wchar_t* name) {
        CDispatchImpl_Hooker* external = browser.GetUIHandler()->External();
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        if (FAILED(external->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return DISP_E_UNKNOWNNAME;
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr =
            external->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
        VariantClear(&result);
        return hr;
    }

    TestComApartment com;
    CDialog dialog{IDD_TEST_BROWSER};
    ObservedBrowser browser;
    IDispatch* topLevel = nullptr;
    IDispatch* sink = nullptr;
    CDispatchImpl_Hooker frameDocument;  // any other object stands for a frame
};

const wchar_t kFailed[] = L"http://127.0.0.1:9/login.html?user=x";
// The failure's part of the built-in page's address for kFailed with status 404.
const wchar_t k404[] =
    L"#url=http://127.0.0.1:9/login.html?user%3Dx&status=404&"
    L"reason=%E9%A1%B5%E9%9D%A2%E4%B8%8D%E5%AD%98%E5%9C%A8%E3%80%82";

// Under Wine the address really fails, and so does the error page: the engine's page is never
// asked for, the error page is asked for once, and nothing follows however long one waits.
TEST_F(ErrorPageHost, ARealFailureShowsTheErrorPageOnceAndNothingLoops) {
    EventTrace trace(browser.GetBrowser());
    ASSERT_TRUE(trace.Connected());
    browser.Navigate("http://127.0.0.1:9/login.html?user=x");
    ASSERT_TRUE(PumpUntil([&] { return trace.Urls(DISPID_NAVIGATEERROR).size() >= 2; }, 5000));
    Settle(2500);

    const std::vector<std::wstring> begun = trace.Urls(DISPID_BEFORENAVIGATE2);
    ASSERT_EQ(2u, begun.size());
    EXPECT_EQ(kFailed, begun[0]);
    const std::wstring page = errorpage::BuiltInPage() + L"#url=";
    EXPECT_EQ(page, begun[1].substr(0, page.size()));
    EXPECT_EQ((std::vector<std::wstring>{kFailed, begun[1]}), trace.Urls(DISPID_NAVIGATEERROR));
    // The error page reached no handler: it is not a page that can hand off.
    EXPECT_EQ(std::vector<std::string>{"http://127.0.0.1:9/login.html?user=x"}, browser.befores);
    EXPECT_EQ("http://127.0.0.1:9/login.html?user=x", browser.ErrorPages().FailedUrl());
    EXPECT_TRUE(browser.ErrorPages().Showing());
}

TEST_F(ErrorPageHost, ATopLevelErrorIsCancelledAndTheBuiltInPageShown) {
    NavigateSpy spy(browser.GetBrowser());
    EXPECT_EQ(VARIANT_FALSE, Before(kFailed));
    EXPECT_EQ(VARIANT_TRUE, Error(kFailed, 404));
    // Not from inside the event call: once the control is done with it.
    EXPECT_TRUE(NavigateSpy::Calls().empty());
    const std::vector<NavigateSpy::Call> calls = Navigated();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(errorpage::BuiltInPage() + k404, calls[0].url);
    EXPECT_EQ(0, calls[0].flags);  // the page before it stays in the history
}

// Frames that cannot load are the page's business, and a navigation stopped on purpose is no
// failure.
TEST_F(ErrorPageHost, FrameErrorsAndDeliberateStopsLeaveThePageAlone) {
    NavigateSpy spy(browser.GetBrowser());
    EXPECT_EQ(VARIANT_FALSE, Before(kFailed));
    EXPECT_EQ(VARIANT_FALSE, Error(L"http://127.0.0.1:9/frame.html", 404, &frameDocument));
    EXPECT_TRUE(Navigated().empty());
    EXPECT_FALSE(browser.ErrorPages().Showing());

    EXPECT_EQ(VARIANT_TRUE, Error(kFailed, static_cast<long>(E_ABORT)));
    EXPECT_TRUE(Navigated().empty());
    EXPECT_FALSE(browser.ErrorPages().Showing());
}

// Retry, F5 and the reload go to the failed address and take the error page's place in the
// history; after a successful retry a reload is a reload again.
TEST_F(ErrorPageHost, RetryF5AndReloadGoToTheFailedAddress) {
    RefreshSpy reloads(browser.GetBrowser());
    ASSERT_TRUE(reloads.Watching());
    NavigateSpy spy(browser.GetBrowser());
    Before(kFailed);
    Error(kFailed, 404);
    const std::vector<NavigateSpy::Call> shown = Navigated();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(VARIANT_FALSE, Before(shown[0].url));
    PageShown(browser, shown[0].url.c_str());
    ASSERT_TRUE(browser.ShowsErrorPage());

    browser.Refresh();
    MSG f5 = {
        ::GetDlgItem(browser.m_hWnd, SimpleBrowser::kControlId), WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
    EXPECT_TRUE(browser.PreTranslateMessage(&f5));
    const std::vector<NavigateSpy::Call> retries = Navigated();
    ASSERT_EQ(2u, retries.size());
    for (const NavigateSpy::Call& retry : retries) {
        EXPECT_EQ(kFailed, retry.url);
        EXPECT_EQ(navNoHistory, retry.flags);
    }
    EXPECT_EQ(0, RefreshSpy::Count());

    // The retry works: the page is itself again.
    EXPECT_EQ(VARIANT_FALSE, Before(kFailed));
    PageShown(browser, kFailed);
    EXPECT_FALSE(browser.ErrorPages().Showing());
    EXPECT_FALSE(browser.PreTranslateMessage(&f5));  // the engine's own reload
    browser.Refresh();
    EXPECT_EQ(1, RefreshSpy::Count());
    EXPECT_TRUE(Navigated().empty());
}

// The operator's page first, with the failure in its query; when it fails too, the built-in
// page with the original failure; when that fails, nothing. A retry starts the chain again.
TEST_F(ErrorPageHost, TheOperatorsPageThenTheBuiltInOneThenNothing) {
    testfs::WorkingFolder folder("error page host");
    CConfigStore::Instance().Reset({{"error_page", "offline.html"}});
    NavigateSpy spy(browser.GetBrowser());
    const std::wstring failure = std::wstring(k404).substr(1);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Before(kFailed);
        EXPECT_EQ(VARIANT_TRUE, Error(kFailed, 404));
        std::vector<NavigateSpy::Call> calls = Navigated();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(errorpage::OperatorPage() + L"?" + failure, calls[0].url);

        // The control reports a file page by its path, as it does.
        const std::wstring asPath = Wide(folder.Path("data\\offline.html"));
        EXPECT_EQ(VARIANT_FALSE, Before(asPath));
        EXPECT_EQ(VARIANT_TRUE, Error(asPath, static_cast<long>(0x800C0005)));
        calls = Navigated();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(errorpage::BuiltInPage() + k404, calls[0].url);

        EXPECT_EQ(VARIANT_FALSE, Before(calls[0].url));
        EXPECT_EQ(VARIANT_TRUE, Error(calls[0].url, static_cast<long>(0x800C0005)));
        Settle(300);
        EXPECT_TRUE(Navigated().empty());
        EXPECT_EQ("http://127.0.0.1:9/login.html?user=x", browser.ErrorPages().FailedUrl());
        EXPECT_EQ(404u, browser.ErrorPages().FailedStatus());

        browser.Refresh();
        calls = Navigated();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(kFailed, calls[0].url);
    }
}

// However the operator trusts pages, the error page is let through, reaches no handler (no
// hand-off, no main page) and runs no page command: not even with no list at all.
TEST_F(ErrorPageHost, TheErrorPageIsNeverTrusted) {
    for (const char* hosts : {"", "127.0.0.1:9"}) {
        SCOPED_TRACE(hosts);
        if (*hosts) CConfigStore::Instance().Reset({{"trusted_hosts", hosts}});
        RegisterPageCommands(&browser);
        RefreshSpy reloads(browser.GetBrowser());
        NavigateSpy spy(browser.GetBrowser());
        PageShown(browser, kFailed);
        browser.befores.clear();
        EXPECT_EQ(S_OK, Command(L"home"));  // the page itself may
        EXPECT_EQ(1, RefreshSpy::Count());

        Before(kFailed);
        Error(kFailed, 502);
        const std::vector<NavigateSpy::Call> shown = Navigated();
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(VARIANT_FALSE, Before(shown[0].url));
        PageShown(browser, shown[0].url.c_str());
        EXPECT_EQ(std::vector<std::string>{"http://127.0.0.1:9/login.html?user=x"},
                  browser.befores);
        EXPECT_TRUE(browser.refused.empty());
        EXPECT_FALSE(g_bMainPageSeen);

        for (const wchar_t* name : {L"home", L"clear_cache", L"close_login", L"full_screen"})
            EXPECT_EQ(E_ACCESSDENIED, Command(name)) << name;
        EXPECT_EQ(1, RefreshSpy::Count());
        EXPECT_TRUE(Navigated().empty());
    }
}

// One line per failure, with the scheme, host and path of the address and the status; the
// query and the fragment never reach the log.
TEST_F(ErrorPageHost, EachFailureIsOneLineOfTheLog) {
    BrowserLog log("info");
    NavigateSpy spy(browser.GetBrowser());

    Before(L"http://127.0.0.1:9/login.html?user=x#top");
    Error(L"http://127.0.0.1:9/login.html?user=x#top", static_cast<long>(0x800C0005));
    const std::vector<NavigateSpy::Call> shown = Navigated();
    ASSERT_EQ(1u, shown.size());
    Before(shown[0].url);
    Error(shown[0].url, static_cast<long>(0x800C0005));
    Before(L"http://127.0.0.1:9/game.html");
    Error(L"http://127.0.0.1:9/game.html", 500);
    Navigated();
    // The failures' lines; every browser line, the navigations' included, for the secrets.
    std::vector<std::string> lines;
    std::string every;
    for (const std::string& line : log.Lines()) {
        every += line + "\n";
        if (line.find(": navigate ") == std::string::npos) lines.push_back(line);
    }

    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    ASSERT_EQ(3u, lines.size()) << all;
    EXPECT_NE(std::string::npos,
              lines[0].find("[browser] navigation to http://127.0.0.1:9/login.html failed: "
                            "status 0x800C0005"))
        << all;
    EXPECT_NE(std::string::npos, lines[1].find("[browser] the error page res://")) << all;
    EXPECT_NE(std::string::npos, lines[1].find("/ERROR.HTML could not be shown: status "
                                               "0x800C0005; nothing further"))
        << all;
    EXPECT_NE(std::string::npos,
              lines[2].find("[browser] navigation to http://127.0.0.1:9/game.html failed: "
                            "status 500"))
        << all;
    for (const char* secret : {"user", "top", "url=", "status="})
        EXPECT_EQ(std::string::npos, every.find(secret)) << secret;
}
// F5 pressed six times on the error page, then twice more, with the events in the order Wine
// sends them: a navigation's failure arrives once the next press has begun, the error page is
// issued between two presses and fails after the retry began, and failures come twice. Each
// failure of the page is one line, the error page's own are named as such, and the rest are
// late (at debug level only: the player sees nothing of them).
TEST_F(ErrorPageHost, QuickRetriesLogEachFailureOnceAsWhatItIs) {
    BrowserLog log("debug");
    NavigateSpy spy(browser.GetBrowser());
    MSG f5 = {
        ::GetDlgItem(browser.m_hWnd, SimpleBrowser::kControlId), WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
    // A press: the host's retry, whose BeforeNavigate2 the control sends at once.
    auto press = [&] {
        EXPECT_TRUE(browser.PreTranslateMessage(&f5));
        Before(kFailed);
    };
    // The error page the host asked for once its posted work ran.
    auto errorPage = [&] {
        std::vector<NavigateSpy::Call> calls = Navigated();
        return calls.empty() ? std::wstring() : calls.back().url;
    };
    const long lost = static_cast<long>(0x800C0008), noEngine = static_cast<long>(0x800401E4);

    Before(kFailed);
    Error(kFailed, lost);
    std::wstring page = errorPage();
    ASSERT_EQ(errorpage::BuiltInPage() + L"#", page.substr(0, errorpage::BuiltInPage().size() + 1));
    Before(page);
    Error(kFailed, lost);  // reported again while the error page loads
    Error(page, noEngine);

    press();  // 1
    for (int i = 2; i <= 5; ++i) {
        press();
        Error(kFailed, lost);  // the press before's
    }
    page = errorPage();
    press();  // 6
    Before(page);
    Error(page, noEngine);
    Error(kFailed, lost);
    Error(kFailed, lost);

    press();  // 7
    Error(kFailed, lost);
    page = errorPage();
    Before(page);
    press();  // 8, before the error page's failure arrives
    Error(page, noEngine);
    Error(kFailed, 503);
    Error(kFailed, 503);  // reported twice
    Navigated();
    EXPECT_EQ("http://127.0.0.1:9/login.html?user=x", browser.ErrorPages().FailedUrl());
    EXPECT_EQ(503u, browser.ErrorPages().FailedStatus());

    const std::wstring builtIn = errorpage::BuiltInPage();
    const std::string shown =
        diag::Address(winlib::ToNarrow(builtIn.data(), builtIn.size(), CP_ACP));
    const std::string failed =
        "ERROR [browser] navigation to http://127.0.0.1:9/login.html failed: status ";
    const std::string ownFailure = "ERROR [browser] the error page " + shown +
                                   " could not be shown: status 0x800401E4; nothing further";
    const std::string late =
        "DEBUG [browser] late failure of http://127.0.0.1:9/login.html (status ";
    const std::string again = "): reported again, or a newer navigation began; nothing shown";
    const std::string lostLine = failed + "0x800C0008", lateLine = late + "0x800C0008" + again;
    // clang-format off
    const std::vector<std::string> expected = {
        lostLine, lateLine, ownFailure,          // the first failure, again, the error page's
        lostLine, lostLine, lostLine, lostLine,  // presses 2 to 5
        ownFailure, lateLine, "(repeated once)", // press 6: the log folds the repeat
        lostLine,                                // press 7
        "DEBUG [browser] late failure of " + shown + " (status 0x800401E4" + again,  // press 8
        failed + "503", late + "503" + again};
    // clang-format on

    std::vector<std::string> failures;
    for (const std::string& line : log.Lines())
        if (line.find(": navigate ") == std::string::npos &&
            line.find("] retrying ") == std::string::npos &&
            line.find("] showing the ") == std::string::npos)
            failures.push_back(
                line.rfind("DEBUG [browser] the previous line repeated 1 time in ", 0) == 0
                    ? "(repeated once)"
                    : line);
    EXPECT_EQ(expected, failures);
}

}  // namespace
