// The second floor for the start-up benchmark: the least a program can do to show one
// layered window with a WebBrowser control in it that opens an address. It marks its window
// at the first BeforeNavigate2 the way the launcher's browser host does, so that the bench
// sees both reach the same point. Usage: floor_browser URL [WIDTH HEIGHT X Y W H]
// (window size, then the browser's rectangle inside it; default the sample skin's).
#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <ole2.h>

#include <cstdlib>

#include "winlib/StartupProfile.h"

namespace {

// startup_bench looks this property up by the same string, so the two must change together.
const char kNavigationBegunProperty[] = "SimpleBrowser.NavigationBegun";

// Must be set before the browser is activated: GetWindow and GetWindowContext hand it out, and
// Invoke puts the mark on it.
HWND g_window = nullptr;
RECT g_browserRect = {8, 56, 832, 512};

// One object is the whole container: client site, in-place site and frame, and the event
// sink. It lives as long as the program; reference counts are not kept.
class Container final : public IOleClientSite,
                        public IOleInPlaceSite,
                        public IOleInPlaceFrame,
                        public IDispatch {
  public:
    // Each interface needs the pointer to its own base, hence the casts. IUnknown is reachable
    // through all four bases, so one of them is chosen, and the same one every time, because COM
    // compares IUnknown pointers for identity. IOleWindow is answered by the site, although the
    // frame has it too.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
            *ppv = static_cast<IOleInPlaceFrame*>(this);
        else if (riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2)
            *ppv = static_cast<IDispatch*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // Constant results: the object has static storage, so no count may ever lead to its deletion.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    // The out pointer is cleared because a COM caller may expect null on failure.
    STDMETHODIMP GetContainer(IOleContainer** c) override {
        *c = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (site and frame alike: the one window)
    STDMETHODIMP GetWindow(HWND* hwnd) override {
        *hwnd = g_window;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // Called during in-place activation. The frame is this same object, and a null document window
    // tells the browser that the frame is its only outer window. Position and clip are the same
    // rectangle, so nothing of the browser is cut off. No accelerator table is offered.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        *frame = this;
        *doc = nullptr;
        *pos = *clip = g_browserRect;
        info->fMDIApp = FALSE;
        info->hwndFrame = g_window;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceFrame
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    // The frame gives no room for toolbars, so the browser keeps to the rectangle from
    // GetWindowContext.
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE says the key was not handled here.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDispatch: the browser's events; only the first navigation matters here.
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // Every browser event arrives here, and all but the first BeforeNavigate2 are accepted without
    // action. The value 1 only has to be non-null, since GetPropA reports a missing property as
    // null. The arguments, among them the cancel flag, are left untouched, so the navigation goes
    // on.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        if (id == DISPID_BEFORENAVIGATE2 && !::GetPropA(g_window, kNavigationBegunProperty))
            ::SetPropA(g_window, kNavigationBegunProperty, reinterpret_cast<HANDLE>(1));
        return S_OK;
    }
};

Container g_container;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    STARTUP_MARK("WinMain entered");
    int width = 860, height = 560;
    // Eight counts the program name, the URL and six numbers; with fewer, the sizes given are
    // ignored and the defaults stay.
    if (__argc >= 8) {
        width = std::atoi(__argv[2]);
        height = std::atoi(__argv[3]);
        // RECT holds edges, not sizes, so X and Y are added to W and H: 10 20 300 200 gives a
        // right edge of 310 and a bottom edge of 220.
        g_browserRect = {std::atoi(__argv[4]), std::atoi(__argv[5]),
                         std::atoi(__argv[4]) + std::atoi(__argv[6]),
                         std::atoi(__argv[5]) + std::atoi(__argv[7])};
    }
    // The length of -1 makes the conversion include the terminating zero.
    wchar_t url[2048] = L"about:blank";
    if (__argc >= 2) ::MultiByteToWideChar(CP_ACP, 0, __argv[1], -1, url, 2048);

    ::CoInitialize(nullptr);
    STARTUP_MARK("COM");
    WNDCLASSA wc{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = "floor";
    ::RegisterClassA(&wc);
    // Created without WS_VISIBLE and shown only after Navigate. A layered window does not appear
    // until its attributes are set, which the next call does; with LWA_COLORKEY alone, pure green
    // becomes transparent and the alpha of 0 is ignored.
    g_window = ::CreateWindowExA(WS_EX_LAYERED, "floor", "", WS_POPUP, 0, 0, width, height, nullptr,
                                 nullptr, instance, nullptr);
    ::SetLayeredWindowAttributes(g_window, RGB(0, 255, 0), 0, LWA_COLORKEY);
    STARTUP_MARK("window created");

    IOleObject* object = nullptr;
    IWebBrowser2* browser = nullptr;
    // If the control cannot be created, the window is still shown, but without a page and without
    // the navigation mark.
    if (SUCCEEDED(::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IOleObject, reinterpret_cast<void**>(&object)))) {
        // The site has to be set before DoVerb, because activation asks it for the window and the
        // rectangle.
        object->SetClientSite(&g_container);
        object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &g_container, 0, g_window,
                       &g_browserRect);
        IConnectionPointContainer* points = nullptr;
        IConnectionPoint* point = nullptr;
        DWORD cookie = 0;
        // The sink is connected before Navigate, otherwise the first BeforeNavigate2 could pass
        // unseen and the mark would be missing.
        if (SUCCEEDED(object->QueryInterface(IID_IConnectionPointContainer,
                                             reinterpret_cast<void**>(&points))) &&
            SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)))
            point->Advise(static_cast<IDispatch*>(&g_container), &cookie);
        STARTUP_MARK("browser created");
        if (SUCCEEDED(
                object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)))) {
            // Automation strings must be BSTRs, not plain wide strings. The same empty variant
            // stands for the four optional arguments: flags, target frame, post data and headers.
            BSTR address = ::SysAllocString(url);
            VARIANT empty;
            ::VariantInit(&empty);
            browser->Navigate(address, &empty, &empty, &empty, &empty);
            ::SysFreeString(address);
        }
    }
    STARTUP_MARK("navigate returned");
    ::ShowWindow(g_window, SW_SHOW);
    // The mark may already be on the window by now, but startup_bench skips windows that are not
    // visible, so its end point needs both.
    STARTUP_MARK("frame shown");
    MSG msg;
    // The loop must keep running, as the browser lives in this thread's apartment and works
    // through its messages. Comparing with > 0 also ends it on the error result of -1. Nothing
    // here posts WM_QUIT; startup_bench ends the process from outside.
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return 0;
}
