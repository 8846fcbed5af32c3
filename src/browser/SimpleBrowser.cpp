#include "browser/SimpleBrowser.h"

#include <exdispid.h>
#include <mshtmhst.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "browser/ClientNotice.h"
#include "browser/ErrorPages.h"
#include "browser/PageCommands.h"
#include "browser/PopupWindow.h"
#include "browser/Trust.h"
#include "browser/portable/ErrorPage.h"
#include "browser/portable/HandOff.h"
#include "diag/Log.h"
#include "winlib/StartupProfile.h"
#include "winlib/Text.h"

bool g_bMainPageSeen = false;

namespace {

const int kLoginBrowserId = 1001;
const int kGameBrowserId = 1012;
const char kClientRelativePath[] = "\\plover\\webgame\\tarnwebgame.exe";
// Put on the browser's top-level window when its first top-level navigation begins, so that
// a start-up measurement can see from outside when the page is on its way. One property set
// once: nothing a player could notice.
const char kNavigationBegunProperty[] = "SimpleBrowser.NavigationBegun";

// The array a BeforeNavigate2 post data argument holds, or null: only a real array may be
// read as one, since any other type holds no array pointer.
SAFEARRAY* PostDataArray(const VARIANT* postData) {
    if (!postData || V_VT(postData) != (VT_BYREF | VT_VARIANT)) return nullptr;
    const VARIANT* data = V_VARIANTREF(postData);
    if (!data || V_VT(data) == VT_EMPTY || (V_VT(data) & (VT_ARRAY | VT_BYREF)) != VT_ARRAY)
        return nullptr;
    return V_ARRAY(data);
}

// The pointer a VT_BYREF | VT_DISPATCH argument refers to, where the host hands back a
// new browser.
IDispatch** DispatchOut(VARIANT* arg) {
    return arg && V_VT(arg) == (VT_BYREF | VT_DISPATCH) ? V_DISPATCHREF(arg) : nullptr;
}

// A string argument as it is (VT_BSTR, directly, by reference or inside a referenced
// VARIANT), or empty: addresses keep every character the ANSI code page lacks.
std::wstring WideText(const VARIANT* value) {
    const BSTR* text = nullptr;
    if (value && V_VT(value) == VT_BSTR) text = &V_BSTR(value);
    if (value && V_VT(value) == (VT_BYREF | VT_BSTR)) text = V_BSTRREF(value);
    if (!text || !*text) return std::wstring();
    return std::wstring(*text, SysStringLen(*text));
}

// Whether the operator trusts the address `url`, as the ANSI code page holds it exactly (the
// hand-off's own text): read in its wide form, never as narrowed bytes.
bool Trusted(const trust::HostList& hosts, const CString& url) {
    return !hosts.set ||
           trust::Matches(hosts, TrustAddress(winlib::ToWide(url.str(), CP_THREAD_ACP)));
}

// Addresses as the error pages' tracker and builder take them.
std::string Utf8(const std::wstring& text) {
    return winlib::ToNarrow(text.data(), text.size(), CP_UTF8);
}

std::wstring FromUtf8(const std::string& text) {
    return winlib::ToWide(text, CP_UTF8);
}

// An address as the log writes it: in the ANSI code page, like the control's other addresses.
std::string LoggedAddress(const std::string& utf8) {
    const std::wstring wide = FromUtf8(utf8);
    return diag::Address(winlib::ToNarrow(wide.data(), wide.size(), CP_ACP));
}

// A copy of the bytes of a one-dimensional byte array, or nothing.
std::vector<BYTE> CopyPostData(const VARIANT* postData) {
    std::vector<BYTE> bytes;
    SAFEARRAY* array = PostDataArray(postData);
    if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1) return bytes;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper < lower)
        return bytes;
    void* raw = nullptr;
    if (FAILED(SafeArrayAccessData(array, &raw))) return bytes;
    const BYTE* first = static_cast<const BYTE*>(raw);
    bytes.assign(first, first + (static_cast<size_t>(upper) - static_cast<size_t>(lower) + 1));
    SafeArrayUnaccessData(array);
    return bytes;
}

// Which browser a log line is about.
const char* BrowserName(SimpleBrowser::Role role, int id) {
    if (role == SimpleBrowser::Role::Popup) return "pop-up";
    return id == kLoginBrowserId ? "login" : id == kGameBrowserId ? "game" : "page";
}

}  // namespace

const SimpleBrowser::EventEntry SimpleBrowser::kEvents[] = {
    {kControlId, DISPID_BEFORENAVIGATE2, &SimpleBrowser::BeforeNavigate2},
    {kControlId, DISPID_DOCUMENTCOMPLETE, &SimpleBrowser::DocumentComplete},
    {kControlId, DISPID_DOWNLOADBEGIN, &SimpleBrowser::DownloadBegin},
    {kControlId, DISPID_PROGRESSCHANGE, &SimpleBrowser::ProgressChange},
    {kControlId, DISPID_DOWNLOADCOMPLETE, &SimpleBrowser::DownloadComplete},
    {kControlId, DISPID_NAVIGATECOMPLETE2, &SimpleBrowser::NavigateComplete2},
    {kControlId, DISPID_STATUSTEXTCHANGE, &SimpleBrowser::StatusTextChange},
    {kControlId, DISPID_TITLECHANGE, &SimpleBrowser::TitleChange},
    {kControlId, DISPID_PRINTTEMPLATEINSTANTIATION, &SimpleBrowser::PrintTemplateInstantiation},
    {kControlId, DISPID_PRINTTEMPLATETEARDOWN, &SimpleBrowser::PrintTemplateTeardown},
    {kControlId, DISPID_NEWWINDOW2, &SimpleBrowser::NewWindow2},
    {kControlId, DISPID_NEWWINDOW3, &SimpleBrowser::NewWindow3},
    {kControlId, DISPID_WINDOWCLOSING, &SimpleBrowser::WindowClosing},
    {kControlId, DISPID_WINDOWSETLEFT, &SimpleBrowser::WindowSetLeft},
    {kControlId, DISPID_WINDOWSETTOP, &SimpleBrowser::WindowSetTop},
    {kControlId, DISPID_WINDOWSETWIDTH, &SimpleBrowser::WindowSetWidth},
    {kControlId, DISPID_WINDOWSETHEIGHT, &SimpleBrowser::WindowSetHeight},
    {kControlId, DISPID_NAVIGATEERROR, &SimpleBrowser::NavigateError},
};

// clang-format off
BEGIN_MESSAGE_TABLE(SimpleBrowser, CWnd)
    On::Size(&SimpleBrowser::OnSize),
    On::Destroy(&SimpleBrowser::OnDestroy),
    On::Message(kShowErrorPage, &SimpleBrowser::OnShowErrorPage),
END_MESSAGE_TABLE()
// clang-format on

SimpleBrowser::SimpleBrowser(Role role)
    : m_role(role),
      m_pBrowser(nullptr),
      m_pUIHandler(new CDocHostUIHandler),
      m_pBrowserDispatch(nullptr),
      m_bReloadedThisNavigation(false),
      m_bPostPending(false),
      m_bPostedNavigation(false),
      m_hwndWaitingPopup(nullptr) {
    m_pUIHandler->AddRef();
}

SimpleBrowser::~SimpleBrowser() {
    ReleaseBrowser();
    // Release never frees the handler: documents may still use its external object, so
    // their page commands must find no host from now on.
    if (m_pUIHandler) {
        CDispatchImpl_Hooker* external = m_pUIHandler->External();
        if (external && external->Owner() == this) external->SetOwner(nullptr);
        m_pUIHandler->Release();
        m_pUIHandler = nullptr;
    }
    m_wndControl.DestroyWindow();
}

BOOL SimpleBrowser::CreateFromPlaceholder(CWnd* parent, int id, const char* startUrl, int x, int y,
                                          int width, int height) {
    HWND placeholder = parent ? parent->GetDlgItem(id) : nullptr;
    m_strStartUrl = startUrl;
    if (!placeholder) return FALSE;

    RECT rect = {x, y, x + width, y + height};
    if (id == kLoginBrowserId) parent->ScreenToClient(&rect);
    ::DestroyWindow(placeholder);
    return CreateBrowser(parent, rect, id);
}

BOOL SimpleBrowser::CreateBrowser(CWnd* parent, const RECT& rect, int id) {
    m_pBrowser = nullptr;
    if (!parent || !parent->m_hWnd) return FALSE;
    const char* className = RegisterWndClass(CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW);
    if (!className || !CreateEx(0, className, "dd", WS_CHILD | WS_VISIBLE, rect, parent->m_hWnd,
                                static_cast<UINT>(id)))
        return FALSE;

    RECT controlRect = {10, 20, 600, 600};
    if (id == kGameBrowserId) {
        controlRect = parent->GetClientRect();
    } else if (id == kLoginBrowserId) {
        parent->ModifyStyle(WS_CAPTION, 0);
        const RECT window = parent->GetWindowRect();
        const int width = window.right - window.left;
        const int height = window.bottom - window.top;
        controlRect = {window.left + 20, window.top + 20, width - 50, height - 200};
    }

    const char* name = BrowserName(m_role, id);
    if (!m_wndControl.CreateControl(CLSID_WebBrowser, "dd", WS_VISIBLE, controlRect, this,
                                    kControlId)) {
        diag::Error("browser", "%s browser not created: %s", name,
                    diag::ResultCode(m_wndControl.CreateResult()).c_str());
        DestroyWindow();
        return FALSE;
    }
    IUnknown* control = m_wndControl.GetControlUnknown();
    HRESULT result =
        control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_pBrowser));
    if (SUCCEEDED(result))
        result =
            control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_pBrowserDispatch));
    if (FAILED(result)) {
        diag::Error("browser", "%s browser not created: %s", name,
                    diag::ResultCode(result).c_str());
        ReleaseBrowser();
        m_wndControl.DestroyWindow();
        DestroyWindow();
        return FALSE;
    }

    // Without its events the browser would show pages but hand the page no commands and
    // never hand off: no browser at all is the honest outcome.
    if (!ConnectEvents()) {
        diag::Error("browser", "%s browser not created: its events could not be connected", name);
        ReleaseBrowser();
        m_wndControl.DestroyWindow();
        DestroyWindow();
        return FALSE;
    }

    STARTUP_MARK("browser created");
    diag::Info("browser", "%s browser created", name);
    // A pop-up's first page comes from the engine of the page that opened it.
    if (m_role == Role::Window) Navigate(m_strStartUrl);
    STARTUP_MARK("navigate returned");
    return TRUE;
}

bool SimpleBrowser::ConnectEvents() {
    try {
        m_eventSink = winlib::EventSink::Create(
            DIID_DWebBrowserEvents2, [this](DISPID event, const winlib::EventArgs& args) {
                DispatchControlEvent(kControlId, event, args);
            });
    } catch (const std::bad_alloc&) {
        return false;  // runs inside the parent's WM_INITDIALOG: nothing may unwind
    }
    return m_wndControl.ConnectEvents(DIID_DWebBrowserEvents2, m_eventSink.Get()) != FALSE;
}

void SimpleBrowser::Navigate(const char* url) {
    if (!m_pBrowser) return;
    std::wstring address;
    try {
        address = winlib::ToWide(url, url ? std::strlen(url) : 0, CP_THREAD_ACP);
    } catch (const std::bad_alloc&) {
        return;  // out of memory: no navigation
    }
    NavigateWide(address, 0);
}

void SimpleBrowser::NavigateWide(const std::wstring& url, long navigationFlags) {
    if (!m_pBrowser) return;
    winlib::Bstr address;
    *address.Put() = ::SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
    if (!address.Get()) return;  // out of memory: no navigation

    VARIANT flags, frame, postData, headers;
    VariantInit(&flags);
    V_VT(&flags) = VT_I4;
    V_I4(&flags) = navigationFlags;
    for (VARIANT* empty : {&frame, &postData, &headers}) {
        VariantInit(empty);
        V_VT(empty) = VT_BSTR;
        V_BSTR(empty) = SysAllocString(L"");
    }
    m_pBrowser->Navigate(address.Get(), &flags, &frame, &postData, &headers);
    for (VARIANT* v : {&flags, &frame, &postData, &headers}) VariantClear(v);
}

void SimpleBrowser::Refresh() {
    if (!m_pBrowser) return;
    if (!m_errors.Showing()) {
        m_pBrowser->Refresh();
        return;
    }
    // Reloading the error page would only show it again: the player wants the page that
    // failed. It takes the error page's place in the history.
    diag::Info("browser", "retrying %s", LoggedAddress(m_errors.FailedUrl()).c_str());
    NavigateWide(FromUtf8(m_errors.FailedUrl()), m_errors.OnErrorPage() ? navNoHistory : 0);
}

BOOL SimpleBrowser::PreTranslateMessage(MSG* msg) {
    // F5 on the error page retries in either window; the engine would reload the error page.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F5 && m_errors.Showing() &&
        m_pBrowser) {
        Refresh();
        return TRUE;
    }
    if (m_pBrowser) return FALSE;
    return CWnd::PreTranslateMessage(msg);
}

void SimpleBrowser::OnSize(UINT, int cx, int cy) {
    Default();
    if (m_pBrowser) m_wndControl.MoveControl(RECT{0, 0, cx, cy}, TRUE);
}

// The control goes before its host window: no event may reach a host that is
// half destroyed.
void SimpleBrowser::OnDestroy() {
    if (HWND top = ::GetAncestor(m_hWnd, GA_ROOT)) ::RemovePropA(top, kNavigationBegunProperty);
    if (m_eventSink) m_eventSink->Disconnect();
    m_wndControl.DestroyWindow();
    Default();
}

void SimpleBrowser::PostNcDestroy() {
    ReleaseBrowser();
    CWnd::PostNcDestroy();
}

void SimpleBrowser::ReleaseBrowser() {
    if (m_pBrowser) {
        m_pBrowser->Release();
        m_pBrowser = nullptr;
    }
    if (m_pBrowserDispatch) {
        m_pBrowserDispatch->Release();
        m_pBrowserDispatch = nullptr;
    }
    if (m_eventSink) {
        m_eventSink->Disconnect();
        m_eventSink.Release();
    }
}

bool SimpleBrowser::IsTopLevel(IDispatch* source) const {
    return source && source == m_pBrowserDispatch;
}

void SimpleBrowser::DispatchControlEvent(UINT controlId, DISPID id, const winlib::EventArgs& args) {
    for (const EventEntry& entry : kEvents) {
        if (entry.controlId == controlId && entry.id == id) {
            (this->*entry.dispatch)(args);
            return;
        }
    }
}

// (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
void SimpleBrowser::BeforeNavigate2(const winlib::EventArgs& args) {
    if (!IsTopLevel(args.Dispatch(0))) {
        NoteFrame(WideText(args.VariantPtr(1)));
        return;
    }
    if (HWND top = ::GetAncestor(m_hWnd, GA_ROOT)) {
        if (!::GetPropA(top, kNavigationBegunProperty))
            ::SetPropA(top, kNavigationBegunProperty, reinterpret_cast<HANDLE>(1));
    }
    STARTUP_MARK("BeforeNavigate2");
    const std::wstring wide = WideText(args.VariantPtr(1));
    const std::string address = Utf8(wide);
    // The launcher's own error page: shown whatever the trusted hosts, never a main page or a
    // hand-off.
    if (m_errors.IsIssued(address)) {
        m_errors.OnNavigationStarted(address);
        if (VARIANT_BOOL* cancelOut = args.BoolPtr(6)) *cancelOut = VARIANT_FALSE;
        m_bPostPending = false;
        return;
    }
    // Trust is read from the address as the control reports it; the handlers get it in the
    // ANSI code page, which with a list of trusted hosts must hold it exactly.
    const std::string checked = TrustAddress(wide);
    std::string narrow;
    const bool exact = winlib::ToNarrowExact(wide.data(), wide.size(), CP_THREAD_ACP, narrow);
    const CString url = exact ? CString(narrow) : args.Text(1);
    diag::Info("browser", "%s browser: navigate %s", BrowserName(m_role, GetDlgCtrlID()),
               diag::Address(checked.empty() ? url.str() : checked).c_str());
    // Before anything else sees it: a page the operator does not trust is not shown here.
    const trust::HostList hosts = ConfiguredTrustedHosts();
    trust::Navigation navigation = trust::DecideNavigation(hosts, checked);
    // Listed, but the code page cannot hold it exactly: the hand-off and the page commands
    // would read another address. It is shown in the player's browser instead.
    if (hosts.set && !exact && trust::Matches(hosts, checked))
        navigation = trust::Navigation::OpenInShell;
    if (navigation != trust::Navigation::Allow) {
        if (VARIANT_BOOL* cancelOut = args.BoolPtr(6)) *cancelOut = VARIANT_TRUE;
        const bool toShell = navigation == trust::Navigation::OpenInShell;
        diag::Info("trust", "navigation to %s stopped: not in trusted_hosts%s",
                   diag::Address(checked.empty() ? url.str() : checked).c_str(),
                   toShell ? "; opened in the player's browser" : "");
        if (toShell) OpenInPlayersBrowser(checked.c_str());
        OnNavigationRefused(url);
        return;
    }
    const CString frame = args.Text(3);
    const CString headers = args.Text(5);
    const std::vector<BYTE> postData = CopyPostData(args.At(4));
    const bool cancel = OnBeforeNavigate2(url, frame, postData.empty() ? nullptr : postData.data(),
                                          static_cast<int>(postData.size()), headers);
    if (VARIANT_BOOL* cancelOut = args.BoolPtr(6))
        *cancelOut = cancel ? VARIANT_TRUE : VARIANT_FALSE;
    if (cancel) return;
    // A page that answers a form must not be requested again by the reload after it.
    m_bPostPending = PostDataArray(args.At(4)) != nullptr;
    m_errors.OnNavigationStarted(address);
}

// (pDisp, URL)
void SimpleBrowser::DocumentComplete(const winlib::EventArgs& args) {
    if (!IsTopLevel(args.Dispatch(0))) return;
    // Where the document's address differs from the one it arrived with, it is read again.
    const std::wstring wide = WideText(args.VariantPtr(1));
    const std::string checked = TrustAddress(wide);
    if (!wide.empty() && checked != m_strDocumentTrust) {
        m_strDocumentTrust = checked;
        if (LeaveUntrustedDocument(wide)) return;
    }
    // The document takes its zoom for certain once complete.
    if (m_nZoom != 100) ApplyZoom();
    OnDocumentComplete(args.Text(1));
}

void SimpleBrowser::DownloadBegin(const winlib::EventArgs&) {
    OnDownloadBegin();
}

// (Progress, ProgressMax)
void SimpleBrowser::ProgressChange(const winlib::EventArgs& args) {
    OnProgressChange(static_cast<int>(args.Long(0)), static_cast<int>(args.Long(1)));
}

void SimpleBrowser::DownloadComplete(const winlib::EventArgs&) {
    OnDownloadComplete();
}

// (pDisp, URL)
void SimpleBrowser::NavigateComplete2(const winlib::EventArgs& args) {
    if (!IsTopLevel(args.Dispatch(0))) {
        NoteFrame(WideText(args.VariantPtr(1)));
        return;
    }
    const std::wstring wide = WideText(args.VariantPtr(1));
    m_bUntrustedFrame = false;  // a new document, with frames of its own
    m_errors.OnNavigationCommitted(Utf8(wide));
    m_strDocumentUrl = args.Text(1);
    m_strDocumentTrust = TrustAddress(wide);
    if (trust::ReadAddress(m_strDocumentTrust).scheme != trust::Scheme::Blank)
        m_bDocumentShown = true;
    if (LeaveUntrustedDocument(wide)) return;
    m_bReloadedThisNavigation = false;
    m_bPostedNavigation = m_bPostPending;
    m_bPostPending = false;
    if (m_pBrowser) {
        winlib::ComPtr<IDispatch> document;
        if (SUCCEEDED(m_pBrowser->get_Document(document.Put())) && document)
            AttachUIHandler(document.Get());
    }
    if (m_role == Role::Window) RegisterPageCommands(this);
    if (m_nZoom != 100) ApplyZoom();  // the new page starts at the control's own zoom
    OnNavigateComplete2(m_strDocumentUrl);
}

// Every navigation to it was checked, so a top-level document outside the list came by a
// redirect: it does not stay in the launcher's window, the player's browser shows it, and
// the launcher's own page says so. True when that is what happened.
bool SimpleBrowser::LeaveUntrustedDocument(const std::wstring& url) {
    const trust::HostList hosts = ConfiguredTrustedHosts();
    if (!hosts.set || m_errors.OnErrorPage() ||
        trust::ReadAddress(m_strDocumentTrust).scheme == trust::Scheme::Blank ||
        trust::Matches(hosts, m_strDocumentTrust))
        return false;
    const bool web = trust::IsWebAddress(m_strDocumentTrust);
    diag::Info("trust", "the page %s is not in trusted_hosts (a redirect): %s",
               diag::Address(m_strDocumentTrust.empty() ? Utf8(url) : m_strDocumentTrust).c_str(),
               web ? "opened in the player's browser" : "not shown");
    if (m_pBrowser) m_pBrowser->Stop();
    if (web) OpenInPlayersBrowser(m_strDocumentTrust.c_str());
    const errorpage::Outcome outcome = m_errors.OnError(
        Utf8(url), errorpage::kOpenedInPlayersBrowser, !errorpage::OperatorPage().empty());
    if (outcome.next != errorpage::Page::None) PostMessage(kShowErrorPage);
    return true;
}

// A frame of the document shown goes to `url`. Frames are the page's business, but one of a
// host outside the list shares the page's window.external as far as the launcher can tell.
void SimpleBrowser::NoteFrame(const std::wstring& url) {
    const trust::HostList hosts = ConfiguredTrustedHosts();
    if (!hosts.set || m_bUntrustedFrame) return;
    const std::string checked = TrustAddress(url);
    const trust::Scheme scheme = trust::ReadAddress(checked).scheme;
    if (scheme == trust::Scheme::Blank || scheme == trust::Scheme::Script ||
        trust::Matches(hosts, checked))
        return;
    m_bUntrustedFrame = true;
    diag::Info("trust",
               "a frame of the page goes to %s, which is not in trusted_hosts: the page's "
               "commands and hand-off are refused while it is shown",
               diag::Address(checked.empty() ? Utf8(url) : checked).c_str());
}

void SimpleBrowser::SetZoom(int percent) {
    if (percent == m_nZoom) return;
    m_nZoom = percent;
    ApplyZoom();
}

void SimpleBrowser::ApplyZoom() {
    if (!m_pBrowser) return;
    VARIANT zoom;
    VariantInit(&zoom);
    V_VT(&zoom) = VT_I4;
    V_I4(&zoom) = m_nZoom;
    // Refused while no document is shown: the next navigation sets it.
    m_pBrowser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
}

void SimpleBrowser::AttachUIHandler(IDispatch* document) {
    if (!document) return;
    winlib::ComPtr<ICustomDoc> custom;
    if (SUCCEEDED(document->QueryInterface(__uuidof(ICustomDoc),
                                           reinterpret_cast<void**>(custom.Put()))) &&
        custom)
        custom->SetUIHandler(m_pUIHandler);
}

// (Text)
void SimpleBrowser::StatusTextChange(const winlib::EventArgs& args) {
    OnStatusTextChange(args.Text(0));
}

// (Text)
void SimpleBrowser::TitleChange(const winlib::EventArgs& args) {
    OnTitleChange(args.Text(0));
}

void SimpleBrowser::PrintTemplateInstantiation(const winlib::EventArgs&) {
    OnPrintTemplateInstantiation();
}

void SimpleBrowser::PrintTemplateTeardown(const winlib::EventArgs&) {
    OnPrintTemplateTeardown();
}

// (ppDisp, Cancel)
void SimpleBrowser::NewWindow2(const winlib::EventArgs& args) {
    OpenPopup(DispatchOut(args.At(0)), args.BoolPtr(1), nullptr);
}

// (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl)
void SimpleBrowser::NewWindow3(const winlib::EventArgs& args) {
    const std::wstring url = WideText(args.VariantPtr(4));
    OpenPopup(DispatchOut(args.At(0)), args.BoolPtr(1), &url);
}

// The pop-up opens in a window of the launcher's own, whose browser the engine fills: it
// shares the page's session, and no system browser window is involved. Where the engine
// asks first without the address (NewWindow2) and then with it (NewWindow3), one window
// serves both, and the address decides.
void SimpleBrowser::OpenPopup(IDispatch** newBrowser, VARIANT_BOOL* cancel,
                              const std::wstring* url) {
    CPopupWindow* waiting = CPopupWindow::Waiting(m_hwndWaitingPopup);
    m_hwndWaitingPopup = nullptr;
    // Only a document the operator trusts opens a launcher window: anything else (the error
    // page among them, which no list trusts) could show an empty window, or one written by
    // script, without an address bar. Its pop-ups of web addresses go to the player's
    // browser, the rest nowhere.
    const trust::HostList hosts = ConfiguredTrustedHosts();
    const bool openerTrusted =
        !m_errors.OnErrorPage() && (!hosts.set || trust::Matches(hosts, m_strDocumentTrust));
    if (!openerTrusted && (!url || url->empty())) {
        diag::Info("trust", "pop-up not opened: the page %s is not in trusted_hosts",
                   diag::Address(m_strDocumentTrust).c_str());
        if (waiting) waiting->Close();
        if (cancel) *cancel = VARIANT_TRUE;
        return;
    }
    if (url && !url->empty()) {
        const std::string checked = TrustAddress(*url);
        trust::Navigation navigation = trust::DecideNavigation(hosts, checked);
        if (!openerTrusted)
            navigation = trust::IsWebAddress(checked) ? trust::Navigation::OpenInShell
                                                      : trust::Navigation::Cancel;
        if (navigation != trust::Navigation::Allow) {
            diag::Info(
                "trust", "pop-up for %s not opened: %s", diag::Address(checked).c_str(),
                openerTrusted ? "not in trusted_hosts" : "its opener is not in trusted_hosts");
            if (waiting) waiting->Close();
            if (cancel) *cancel = VARIANT_TRUE;
            if (navigation == trust::Navigation::OpenInShell) OpenInPlayersBrowser(checked.c_str());
            return;
        }
    }
    CPopupWindow* popup = waiting ? waiting : CPopupWindow::Open(m_hWnd);
    if (!popup || !newBrowser) {
        if (popup) popup->Close();
        if (cancel) *cancel = VARIANT_TRUE;
        return;
    }
    if (!*newBrowser) *newBrowser = popup->NewBrowserDispatch();
    if (cancel) *cancel = *newBrowser ? VARIANT_FALSE : VARIANT_TRUE;
    m_hwndWaitingPopup = popup->m_hWnd;
}

// (pDisp, URL, TargetFrameName, StatusCode, Cancel)
void SimpleBrowser::NavigateError(const winlib::EventArgs& args) {
    // A frame that cannot load is the page's business.
    if (!IsTopLevel(args.Dispatch(0))) return;
    // The engine's own error screen never shows in the launcher's windows.
    if (VARIANT_BOOL* cancel = args.BoolPtr(4)) *cancel = VARIANT_TRUE;
    const std::string url = Utf8(WideText(args.VariantPtr(1)));
    const uint32_t status = static_cast<uint32_t>(args.Long(3));
    const errorpage::Outcome outcome =
        m_errors.OnError(url, status, !errorpage::OperatorPage().empty());
    const std::string where = diag::Address(args.Text(1).str());
    const std::string code = errorpage::StatusText(status);
    switch (outcome.failure) {
        case errorpage::Failure::Stopped:
            diag::Debug("browser", "navigation to %s stopped (status %s)", where.c_str(),
                        code.c_str());
            break;
        case errorpage::Failure::Late:
            // The player sees nothing of it: the failure shown is the newer navigation's.
            diag::Debug("browser",
                        "late failure of %s (status %s): reported again, or a newer navigation "
                        "began; nothing shown",
                        where.c_str(), code.c_str());
            break;
        case errorpage::Failure::ErrorPage:
            diag::Error("browser", "the error page %s could not be shown: status %s%s",
                        where.c_str(), code.c_str(),
                        outcome.next == errorpage::Page::None ? "; nothing further" : "");
            break;
        case errorpage::Failure::Navigation:
            diag::Error("browser", "navigation to %s failed: status %s", where.c_str(),
                        code.c_str());
            break;
    }
    // Not from inside the control's event call: the engine is still busy with the failure.
    if (outcome.next != errorpage::Page::None) PostMessage(kShowErrorPage);
}

LRESULT SimpleBrowser::OnShowErrorPage(WPARAM, LPARAM) {
    errorpage::Page page = m_errors.TakePending();
    if (page == errorpage::Page::None || !m_pBrowser) return 0;
    const std::wstring failed = FromUtf8(m_errors.FailedUrl());
    std::wstring address = errorpage::AddressFor(page, failed, m_errors.FailedStatus());
    if (address.empty() && page == errorpage::Page::Operator) {
        page = errorpage::Page::BuiltIn;  // the operator's page has no full path
        address = errorpage::AddressFor(page, failed, m_errors.FailedStatus());
    }
    if (address.empty()) return 0;
    m_errors.OnErrorPageIssued(page, Utf8(address));
    // The failure itself has its line already.
    diag::Debug("browser", "showing the %s error page for %s",
                page == errorpage::Page::Operator ? "operator's" : "built-in",
                LoggedAddress(m_errors.FailedUrl()).c_str());
    // An error page after an error page takes its place in the history.
    NavigateWide(address, m_errors.OnErrorPage() ? navNoHistory : 0);
    return 0;
}

// (IsChildWindow, Cancel)
void SimpleBrowser::WindowClosing(const winlib::EventArgs& args) {
    const bool childWindow = args.Long(0) != 0;
    if (OnWindowClosing(childWindow)) {
        if (VARIANT_BOOL* cancel = args.BoolPtr(1)) *cancel = VARIANT_TRUE;
    }
}

// (Left), (Top), (Width), (Height)
void SimpleBrowser::WindowSetLeft(const winlib::EventArgs& args) {
    OnWindowSetPlacement(DISPID_WINDOWSETLEFT, args.Long(0));
}

void SimpleBrowser::WindowSetTop(const winlib::EventArgs& args) {
    OnWindowSetPlacement(DISPID_WINDOWSETTOP, args.Long(0));
}

void SimpleBrowser::WindowSetWidth(const winlib::EventArgs& args) {
    OnWindowSetPlacement(DISPID_WINDOWSETWIDTH, args.Long(0));
}

void SimpleBrowser::WindowSetHeight(const winlib::EventArgs& args) {
    OnWindowSetPlacement(DISPID_WINDOWSETHEIGHT, args.Long(0));
}

void SimpleBrowser::Notify(UINT code, BrowserNotification& record) {
    HWND parent = ::GetParent(m_hWnd);
    if (!parent) return;
    record.hdr.hwndFrom = m_hWnd;
    record.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    record.hdr.code = code;
    ::SendMessageA(parent, WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

// The hand-off to the game client: once the game's main page has been seen, an
// "http://" address with a fragment starts the client and ends the launcher.
bool SimpleBrowser::OnBeforeNavigate2(CString url, CString, const BYTE*, int, CString) {
    if (m_role == Role::Popup || !::GetParent(m_hWnd)) return false;
    // Only an address the operator trusts counts, as the main page or as the order to start.
    const trust::HostList hosts = ConfiguredTrustedHosts();
    if (!Trusted(hosts, url)) return false;
    // Nor does a navigation that a document outside the list starts (one shown by a
    // redirect, until the launcher's own page replaces it): it could choose the client's
    // parameters or mark the main page as seen.
    if (hosts.set &&
        (m_bUntrustedFrame || (m_bDocumentShown && !trust::Matches(hosts, m_strDocumentTrust)))) {
        diag::Info("handoff",
                   "not counted: the page shown, %s, or a frame of it is not in trusted_hosts",
                   diag::Address(m_strDocumentTrust).c_str());
        return false;
    }
    const handoff::Decision decision =
        handoff::Decide(url.str(), g_bMainPageSeen, winlib::IsAnsiLeadByte);
    if (decision.mainPageSeen && !g_bMainPageSeen)
        diag::Info("handoff",
                   "the game's main page is seen: from now on an address with a "
                   "fragment starts the game client");
    g_bMainPageSeen = decision.mainPageSeen;
    // Text that could change the client's command line is never passed on.
    if (decision.action == handoff::Action::UnsafeParams)
        diag::Error("handoff",
                    "hand-off refused: its parameters could change the game client's "
                    "command line");
    if (decision.action != handoff::Action::StartClient) return false;

    const CString client = ClientPath();
    if (client.IsEmpty()) {
        diag::Error("handoff", "hand-off not made: the system names no program files folder");
        return false;
    }
    diag::Info("handoff", "hand-off: starting the game client %s", client.str().c_str());
    m_strLaunchParams = CString(decision.params);
    const DWORD error = StartGameClient(client, m_strLaunchParams);
    if (error == ERROR_SUCCESS) return false;
    // Only a client that really starts gets parameters. The player is told, and the
    // launcher stays: the page goes on, and the start can be tried again.
    m_strLaunchParams = CString();
    diag::Error("handoff", "the game client %s could not be started: %s", client.str().c_str(),
                diag::SystemError(error, client.str()).c_str());
    ShowClientStartFailure(::GetAncestor(m_hWnd, GA_ROOT), client, error);
    return false;
}

CString SimpleBrowser::ClientPath() const {
    char folder[MAX_PATH] = "";
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE)) return CString();
    return CString(folder) + kClientRelativePath;
}

DWORD SimpleBrowser::StartGameClient(const CString& clientPath, const CString& params) {
    // Asked first: for a missing program the shell may show a message of its own, and a
    // folder of that name it would open in a window of its own, as if the client had started.
    const DWORD attributes = ::GetFileAttributesA(clientPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_FILE_NOT_FOUND;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_FILE_NOT_FOUND;
    ::SetLastError(ERROR_SUCCESS);
    const HINSTANCE started = ShellExecuteA(nullptr, "open", clientPath, params, nullptr, SW_SHOW);
    // Once the client runs, the launcher's part is over.
    if (reinterpret_cast<INT_PTR>(started) > 32) {
        diag::Info("handoff", "the game client %s started", clientPath.str().c_str());
        diag::ProcessEnding(1, "hand-off to the game client");
        std::exit(1);
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_SUCCESS) return error;
    // The shell's own codes below 32 that are system error codes too.
    const DWORD code = static_cast<DWORD>(reinterpret_cast<INT_PTR>(started));
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                   code == ERROR_ACCESS_DENIED || code == ERROR_NOT_ENOUGH_MEMORY ||
                   code == ERROR_BAD_FORMAT
               ? code
               : ERROR_GEN_FAILURE;
}

void SimpleBrowser::OnDocumentComplete(CString url) {
    BrowserNotification record{};
    record.url = url;
    Notify(kNotifyDocumentComplete, record);

    // The error page is neither the first page nor reloaded: a reload would retry the failed
    // address, and a failure would bring the error page back, again and again.
    if (m_errors.OnErrorPage()) return;

    if (m_strFirstUrl.IsEmpty()) {
        m_strFirstUrl = url;
        return;
    }
    // One reload per top-level navigation: the reload completes with a
    // DocumentComplete of its own, which must not reload again. A page that answered
    // a form is not reloaded: that would send the form again.
    if (m_bReloadedThisNavigation || m_bPostedNavigation || !m_pBrowser) return;
    m_bReloadedThisNavigation = true;
    Refresh();
}

void SimpleBrowser::OnDownloadBegin() {
    BrowserNotification record{};
    Notify(kNotifyDownloadBegin, record);
}

void SimpleBrowser::OnProgressChange(int progress, int progressMax) {
    BrowserNotification record{};
    record.progress = progress;
    record.progressMax = progressMax;
    Notify(kNotifyProgressChange, record);
}

void SimpleBrowser::OnDownloadComplete() {
    BrowserNotification record{};
    Notify(kNotifyDownloadComplete, record);
}

void SimpleBrowser::OnNavigateComplete2(CString url) {
    BrowserNotification record{};
    record.url = url;
    Notify(kNotifyNavigateComplete2, record);
}

void SimpleBrowser::OnStatusTextChange(CString text) {
    BrowserNotification record{};
    record.text = text;
    Notify(kNotifyStatusTextChange, record);
}

void SimpleBrowser::OnTitleChange(CString text) {
    BrowserNotification record{};
    record.text = text;
    Notify(kNotifyTitleChange, record);
}

void SimpleBrowser::OnPrintTemplateInstantiation() {
    BrowserNotification record{};
    Notify(kNotifyPrintTemplateInstantiation, record);
}

void SimpleBrowser::OnPrintTemplateTeardown() {
    BrowserNotification record{};
    Notify(kNotifyPrintTemplateTeardown, record);
}

void SimpleBrowser::OnNavigationRefused(CString) {}

// The login and the game window stay when their page closes itself, as they always have.
bool SimpleBrowser::OnWindowClosing(bool) {
    return false;
}

void SimpleBrowser::OnWindowSetPlacement(DISPID, long) {}
