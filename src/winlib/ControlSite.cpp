#include "winlib/ControlSite.h"

#include "winlib/App.h"

namespace winlib {

// The container's side of one control: client site, in-place site and frame.
class ControlSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
  public:
    ControlSite(HWND container, const RECT& rect) : m_container(container), m_rect(rect) {}
    ControlSite(const ControlSite&) = delete;
    ControlSite& operator=(const ControlSite&) = delete;

    void SetInPlaceObject(IOleInPlaceObject* object) { m_inPlace = object; }
    void SetRect(const RECT& rect) { m_rect = rect; }
    // Called when the control ends: nothing refers back to it any more.
    void Disconnect() {
        m_inPlace = nullptr;
        m_container = nullptr;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
            *ppv = static_cast<IOleInPlaceFrame*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&m_refs));
    }
    STDMETHODIMP_(ULONG) Release() override {
        LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** ppmk) override {
        if (ppmk) *ppmk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** ppContainer) override {
        if (ppContainer) *ppContainer = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the in-place site and the frame): the container window.
    STDMETHODIMP GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = m_container;
        return m_container ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return m_container ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                  LPRECT lprcPosRect, LPRECT lprcClipRect,
                                  LPOLEINPLACEFRAMEINFO lpFrameInfo) override {
        if (ppFrame) {
            *ppFrame = this;
            AddRef();
        }
        if (ppDoc) *ppDoc = nullptr;
        if (lprcPosRect) *lprcPosRect = m_rect;
        if (lprcClipRect) *lprcClipRect = m_rect;
        if (lpFrameInfo) {
            lpFrameInfo->fMDIApp = FALSE;
            lpFrameInfo->hwndFrame = m_container ? ::GetAncestor(m_container, GA_ROOT) : nullptr;
            lpFrameInfo->haccel = nullptr;
            lpFrameInfo->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT lprcPosRect) override {
        if (!lprcPosRect) return E_INVALIDARG;
        m_rect = *lprcPosRect;
        if (m_inPlace) m_inPlace->SetObjectRects(&m_rect, &m_rect);
        return S_OK;
    }

    // IOleInPlaceUIWindow: no tool space to give.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

    // IOleInPlaceFrame: no menus, status line or accelerators of the container's.
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  private:
    ~ControlSite() = default;

    LONG m_refs = 1;
    HWND m_container;
    RECT m_rect;
    IOleInPlaceObject* m_inPlace = nullptr;  // borrowed from the control window object
};

}  // namespace winlib

COleControlWnd::~COleControlWnd() {
    DestroyWindow();
}

BOOL COleControlWnd::CreateControl(REFCLSID clsid, const char* windowName, DWORD style,
                                   const RECT& rect, CWnd* parent, UINT id) {
    if (m_control || !parent || !parent->m_hWnd) return FALSE;
    CWinApp* app = CWinApp::Current();
    if (app && !app->IsControlContainerEnabled()) return FALSE;

    if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  IID_IUnknown, reinterpret_cast<void**>(m_control.Put()))))
        return FALSE;
    if (FAILED(m_control.As(IID_IOleObject, m_oleObject))) {
        DestroyWindow();
        return FALSE;
    }
    m_site = new winlib::ControlSite(parent->m_hWnd, rect);

    // Some controls need their site before their state is initialised.
    DWORD misc = 0;
    m_oleObject->GetMiscStatus(DVASPECT_CONTENT, &misc);
    const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (siteFirst) m_oleObject->SetClientSite(m_site);
    winlib::ComPtr<IPersistStreamInit> persist;
    if (SUCCEEDED(m_control.As(IID_IPersistStreamInit, persist))) persist->InitNew();
    if (!siteFirst) m_oleObject->SetClientSite(m_site);

    RECT position = rect;
    HRESULT hr = m_oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site, 0, parent->m_hWnd,
                                     &position);
    HWND window = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(m_control.As(IID_IOleInPlaceObject, m_inPlace)))
        m_inPlace->GetWindow(&window);
    if (!window) {
        DestroyWindow();
        return FALSE;
    }
    m_site->SetInPlaceObject(m_inPlace.Get());
    m_hWnd = window;

    ::SetWindowLongPtrA(window, GWLP_ID, static_cast<LONG_PTR>(id));
    if (windowName) ::SetWindowTextA(window, windowName);
    MoveControl(rect, FALSE);
    if (style & WS_VISIBLE) ::ShowWindow(window, SW_SHOWNA);
    return TRUE;
}

BOOL COleControlWnd::ConnectEvents(REFIID eventsIid, IUnknown* sink) {
    if (!m_control || !sink || m_eventPoint) return FALSE;
    winlib::ComPtr<IConnectionPointContainer> container;
    if (FAILED(m_control.As(IID_IConnectionPointContainer, container))) return FALSE;
    winlib::ComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(eventsIid, point.Put()))) return FALSE;
    DWORD cookie = 0;
    if (FAILED(point->Advise(sink, &cookie))) return FALSE;
    m_eventPoint = point;
    m_eventCookie = cookie;
    return TRUE;
}

void COleControlWnd::MoveControl(const RECT& rect, BOOL repaint) {
    if (!m_hWnd) return;
    if (m_site) m_site->SetRect(rect);
    if (m_inPlace) m_inPlace->SetObjectRects(&rect, &rect);
    // The control may keep its window elsewhere; the window is where the host wants it.
    MoveWindow(rect, repaint);
}

BOOL COleControlWnd::DestroyWindow() {
    const bool hadWindow = m_hWnd != nullptr;
    if (m_eventPoint) {
        m_eventPoint->Unadvise(m_eventCookie);
        m_eventPoint.Release();
        m_eventCookie = 0;
    }
    if (m_site) m_site->Disconnect();
    if (m_inPlace) {
        m_inPlace->InPlaceDeactivate();
        m_inPlace.Release();
    }
    if (m_oleObject) {
        m_oleObject->Close(OLECLOSE_NOSAVE);
        m_oleObject->SetClientSite(nullptr);
        m_oleObject.Release();
    }
    m_control.Release();
    if (m_site) {
        m_site->Release();
        m_site = nullptr;
    }
    // The control destroys its own window; make sure no stray window is left behind.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    return hadWindow ? TRUE : FALSE;
}
