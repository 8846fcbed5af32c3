#include "browser/PopupWindow.h"

#include <exdispid.h>

#include <algorithm>

#include "app/SkinScale.h"
#include "winlib/ControlSite.h"

namespace {

const DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
const DWORD kExStyle = 0;
// The browser's size until the page asks for another.
const int kDefaultWidth = 800;
const int kDefaultHeight = 600;
const int kSmallest = 100;

RECT WorkAreaOf(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// The frame around a browser area of width x height, held inside the work area.
SIZE FrameSize(int width, int height, const RECT& work) {
    RECT frame = {0, 0, width, height};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    return SIZE{std::min<LONG>(frame.right - frame.left, work.right - work.left),
                std::min<LONG>(frame.bottom - frame.top, work.bottom - work.top)};
}

}  // namespace

// clang-format off
BEGIN_MESSAGE_TABLE(CPopupWindow, CWnd)
    On::Size(&CPopupWindow::OnSize),
END_MESSAGE_TABLE()
// clang-format on

CPopupWindow* CPopupWindow::Open(HWND opener) {
    const HWND owner = opener ? ::GetAncestor(opener, GA_ROOT) : nullptr;
    auto* popup = new CPopupWindow;
    if (popup->Create(owner)) return popup;
    // A window that exists deletes its object when it goes.
    if (popup->m_hWnd)
        popup->DestroyWindow();
    else
        delete popup;
    return nullptr;
}

CPopupWindow* CPopupWindow::Waiting(HWND hwnd) {
    auto* popup = dynamic_cast<CPopupWindow*>(CWnd::FromHandlePermanent(hwnd));
    return popup && !popup->HasNavigated() ? popup : nullptr;
}

bool CPopupWindow::Create(HWND owner) {
    const char* className =
        RegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                         reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    if (!className) return false;
    // Centred on the opener's screen, at the skin's scale there.
    const RECT work = WorkAreaOf(owner);
    m_scale = skinscale::PercentOn(::MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY));
    const SIZE size = FrameSize(scale::Apply(kDefaultWidth, m_scale),
                                scale::Apply(kDefaultHeight, m_scale), work);
    const LONG left = work.left + (work.right - work.left - size.cx) / 2;
    const LONG top = work.top + (work.bottom - work.top - size.cy) / 2;
    const RECT place = {left, top, left + size.cx, top + size.cy};
    if (!CreateEx(kExStyle, className, "", kStyle, place, owner, 0)) return false;

    // Created empty: the first resize below fills the frame with it.
    if (!m_browser.CreateBrowser(this, RECT{0, 0, 0, 0}, kBrowserId)) return false;
    m_browser.SetZoom(m_scale);
    // Takes part in finding windows by name (window.open(url, name), target=name).
    if (IWebBrowser2* browser = m_browser.GetBrowser())
        browser->put_RegisterAsBrowser(VARIANT_TRUE);
    m_browser.MoveWindow(GetClientRect());
    return true;
}

IDispatch* CPopupWindow::NewBrowserDispatch() const {
    IWebBrowser2* browser = m_browser.GetBrowser();
    IDispatch* dispatch = nullptr;
    if (browser) browser->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    return dispatch;
}

void CPopupWindow::ShowOnce() {
    if (m_bShown) return;
    m_bShown = true;
    ShowWindow(SW_SHOWNORMAL);
}

void CPopupWindow::Place(DISPID which, long value) {
    const RECT work = WorkAreaOf(m_hWnd);
    RECT window = GetWindowRect();
    const RECT client = GetClientRect();
    int width = client.right, height = client.bottom;
    switch (which) {
        case DISPID_WINDOWSETLEFT:
            window.left = value;
            break;
        case DISPID_WINDOWSETTOP:
            window.top = value;
            break;
        // The page's sizes are its own pixels, which the zoom enlarges.
        case DISPID_WINDOWSETWIDTH:
            width = scale::Apply(static_cast<int>(std::max<long>(value, kSmallest)), m_scale);
            break;
        case DISPID_WINDOWSETHEIGHT:
            height = scale::Apply(static_cast<int>(std::max<long>(value, kSmallest)), m_scale);
            break;
        default:
            return;
    }
    const SIZE size = FrameSize(width, height, work);
    // Never off the screen, whatever the page asks.
    const LONG left = std::max(work.left, std::min<LONG>(window.left, work.right - size.cx));
    const LONG top = std::max(work.top, std::min<LONG>(window.top, work.bottom - size.cy));
    SetWindowPos(nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CPopupWindow::PreTranslateMessage(MSG* msg) {
    if (!m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
    COleControlWnd* control = COleControlWnd::FromDescendant(msg->hwnd, m_hWnd);
    return control && control->TranslateAccelerator(msg) ? TRUE : FALSE;
}

void CPopupWindow::OnSize(UINT, int cx, int cy) {
    if (m_browser.m_hWnd) m_browser.MoveWindow(0, 0, cx, cy);
}

bool CPopupWindow::PopupBrowser::OnBeforeNavigate2(CString, CString, const BYTE*, int, CString) {
    m_bNavigated = true;
    m_frame.ShowOnce();
    return false;
}

// Nothing to show: a pop-up whose first address is not trusted goes away unseen.
void CPopupWindow::PopupBrowser::OnNavigationRefused(CString) {
    m_bNavigated = true;
    if (!m_frame.m_bShown) m_frame.Close();
}

// A pop-up's page is not loaded again: it may be a payment page that must not be asked twice.
void CPopupWindow::PopupBrowser::OnDocumentComplete(CString) {}

void CPopupWindow::PopupBrowser::OnTitleChange(CString text) {
    m_frame.SetWindowText(text);
}

bool CPopupWindow::PopupBrowser::OnWindowClosing(bool) {
    m_frame.Close();
    return true;
}

void CPopupWindow::PopupBrowser::OnWindowSetPlacement(DISPID which, long value) {
    m_frame.Place(which, value);
}
