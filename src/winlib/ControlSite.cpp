#include "winlib/ControlSite.h"

#include <olectl.h>

#include "winlib/App.h"

namespace {

// The window property that marks a hosted control's window with its object.
const char kControlProperty[] = "winlib.COleControlWnd";

VARIANT_BOOL ToVariantBool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The answer to one ambient property, or false for one the container does not define (the
// control then keeps its own default).
bool AmbientProperty(DISPID id, VARIANT* value) {
    switch (id) {
        case DISPID_AMBIENT_USERMODE:  // the control runs; it is not being designed
            V_VT(value) = VT_BOOL;
            V_BOOL(value) = ToVariantBool(true);
            return true;
        case DISPID_AMBIENT_UIDEAD:           // it takes input
        case DISPID_AMBIENT_SHOWGRABHANDLES:  // no design-time decorations
        case DISPID_AMBIENT_SHOWHATCHING:
        case DISPID_AMBIENT_DISPLAYASDEFAULT:   // it is never the dialog's default button
        case DISPID_AMBIENT_MESSAGEREFLECT:     // the container reflects no messages to it
        case DISPID_AMBIENT_SUPPORTSMNEMONICS:  // keys reach it through TranslateAccelerator
            V_VT(value) = VT_BOOL;
            V_BOOL(value) = ToVariantBool(false);
            return true;
        case DISPID_AMBIENT_LOCALEID:
            V_VT(value) = VT_I4;
            V_I4(value) = static_cast<LONG>(::GetUserDefaultLCID());
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace winlib {

class ControlSite;

// The container's frame as the control sees it: the top-level window around the container.
// An object of its own, because its window is not the site's; it shares the site's life.
class InPlaceFrame final : public IOleInPlaceFrame {
  public:
    explicit InPlaceFrame(ControlSite& site) : m_site(site) {}
    InPlaceFrame(const InPlaceFrame&) = delete;
    InPlaceFrame& operator=(const InPlaceFrame&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IOleWindow && riid != IID_IOleInPlaceUIWindow &&
            riid != IID_IOleInPlaceFrame)
            return E_NOINTERFACE;
        *ppv = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IOleWindow
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceUIWindow: no tool space to give.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override {
        const bool none = !widths || (widths->left == 0 && widths->top == 0 && widths->right == 0 &&
                                      widths->bottom == 0);
        return none ? S_OK : INPLACE_E_NOTOOLSPACE;
    }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override;

    // IOleInPlaceFrame: no menus, status line or accelerators of the container's.
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS widths) override {
        if (widths) widths->width[0] = widths->width[2] = widths->width[4] = 0;
        return S_OK;
    }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  private:
    ControlSite& m_site;
};

// The container's side of one control: client site, in-place site, control site and
// ambient properties.
class ControlSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleControlSite,
                          public IDispatch {
  public:
    ControlSite(HWND container, const RECT& rect)
        : m_container(container), m_rect(rect), m_frame(*this) {}
    ControlSite(const ControlSite&) = delete;
    ControlSite& operator=(const ControlSite&) = delete;

    void SetInPlaceObject(IOleInPlaceObject* object) { m_inPlace = object; }
    void SetRect(const RECT& rect) { m_rect = rect; }
    // Called once the control has been deactivated and closed: nothing refers back to it
    // any more, and the active object it gave is let go.
    void Disconnect() {
        m_inPlace = nullptr;
        m_container = nullptr;
        m_activeObject.Release();
    }

    // What the control names as its in-place active object (through the frame); may be null.
    ComPtr<IOleInPlaceActiveObject> ActiveObject() const { return m_activeObject; }
    void SetActiveObject(IOleInPlaceActiveObject* object) {
        if (object) object->AddRef();
        m_activeObject = ComPtr<IOleInPlaceActiveObject>::Adopt(object);
    }
    // The top-level window around the container: the frame's window.
    HWND FrameWindow() const { return m_container ? ::GetAncestor(m_container, GA_ROOT) : nullptr; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleControlSite)
            *ppv = static_cast<IOleControlSite*>(this);
        else if (riid == IID_IDispatch)
            *ppv = static_cast<IDispatch*>(this);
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

    // IOleWindow of the in-place site: the container window, the control's parent.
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
            *ppFrame = &m_frame;
            m_frame.AddRef();
        }
        // The frame is the only user-interface window: no document window of its own.
        if (ppDoc) *ppDoc = nullptr;
        if (lprcPosRect) *lprcPosRect = m_rect;
        if (lprcClipRect) *lprcClipRect = m_rect;
        if (lpFrameInfo) {
            lpFrameInfo->fMDIApp = FALSE;
            lpFrameInfo->hwndFrame = FrameWindow();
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

    // IOleControlSite
    STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
    STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
    STDMETHODIMP GetExtendedControl(IDispatch** ppDisp) override {
        if (!ppDisp) return E_POINTER;
        *ppDisp = nullptr;
        return E_NOTIMPL;
    }
    // Between HIMETRIC and the container's pixels, at the screen's resolution.
    STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override {
        if (!himetric || !container) return E_POINTER;
        const float perInch = 2540.0f;
        HDC screen = ::GetDC(nullptr);
        const float dpiX = static_cast<float>(::GetDeviceCaps(screen, LOGPIXELSX));
        const float dpiY = static_cast<float>(::GetDeviceCaps(screen, LOGPIXELSY));
        ::ReleaseDC(nullptr, screen);
        if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
            container->x = static_cast<float>(himetric->x) * dpiX / perInch;
            container->y = static_cast<float>(himetric->y) * dpiY / perInch;
        } else if (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
            himetric->x = static_cast<LONG>(container->x * perInch / dpiX + 0.5f);
            himetric->y = static_cast<LONG>(container->y * perInch / dpiY + 0.5f);
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }
    // The container has no keys of its own for the control to pass on.
    STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
    STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
    STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }

    // IDispatch: the ambient properties, read only.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                        EXCEPINFO*, UINT*) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        if (!result) return E_POINTER;
        ::VariantInit(result);
        return AmbientProperty(id, result) ? S_OK : DISP_E_MEMBERNOTFOUND;
    }

  private:
    ~ControlSite() = default;

    LONG m_refs = 1;
    HWND m_container;
    RECT m_rect;
    IOleInPlaceObject* m_inPlace = nullptr;  // borrowed from the control window object
    ComPtr<IOleInPlaceActiveObject> m_activeObject;
    InPlaceFrame m_frame;
};

ULONG InPlaceFrame::AddRef() {
    return m_site.AddRef();
}

ULONG InPlaceFrame::Release() {
    return m_site.Release();
}

HRESULT InPlaceFrame::GetWindow(HWND* phwnd) {
    if (!phwnd) return E_POINTER;
    *phwnd = m_site.FrameWindow();
    return *phwnd ? S_OK : E_FAIL;
}

HRESULT InPlaceFrame::SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) {
    m_site.SetActiveObject(object);
    return S_OK;
}

}  // namespace winlib

COleControlWnd::~COleControlWnd() {
    DestroyWindow();
}

BOOL COleControlWnd::CreateControl(REFCLSID clsid, const char* windowName, DWORD style,
                                   const RECT& rect, CWnd* parent, UINT id) {
    m_createResult = E_UNEXPECTED;
    if (m_control || !parent || !parent->m_hWnd) return FALSE;
    CWinApp* app = CWinApp::Current();
    if (app && !app->IsControlContainerEnabled()) return FALSE;

    m_createResult = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IUnknown, reinterpret_cast<void**>(m_control.Put()));
    if (FAILED(m_createResult)) return FALSE;
    m_createResult = m_control.As(IID_IOleObject, m_oleObject);
    if (FAILED(m_createResult)) {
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
        m_createResult = FAILED(hr) ? hr : E_FAIL;
        DestroyWindow();
        return FALSE;
    }
    m_createResult = S_OK;
    m_site->SetInPlaceObject(m_inPlace.Get());
    m_hWnd = window;
    ::SetPropA(window, kControlProperty, this);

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

COleControlWnd* COleControlWnd::FromDescendant(HWND hwnd, HWND container) {
    for (HWND window = hwnd; window && window != container;) {
        if (auto* control = static_cast<COleControlWnd*>(::GetPropA(window, kControlProperty)))
            return control;
        if (!(::GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD)) break;
        window = ::GetParent(window);
    }
    return nullptr;
}

bool COleControlWnd::TranslateAccelerator(MSG* msg) {
    if (!msg || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || !m_site) return false;
    // A reference of our own: the control may name another active object meanwhile.
    winlib::ComPtr<IOleInPlaceActiveObject> active = m_site->ActiveObject();
    return active && active->TranslateAccelerator(msg) == S_OK;
}

BOOL COleControlWnd::DestroyWindow() {
    const bool hadWindow = m_hWnd != nullptr;
    if (m_hWnd && ::IsWindow(m_hWnd)) ::RemovePropA(m_hWnd, kControlProperty);
    if (m_eventPoint) {
        m_eventPoint->Unadvise(m_eventCookie);
        m_eventPoint.Release();
        m_eventCookie = 0;
    }
    // The site answers the control until it has been deactivated and closed: the control
    // calls it on the way out.
    if (m_inPlace) {
        m_inPlace->InPlaceDeactivate();
        m_inPlace.Release();
    }
    if (m_oleObject) {
        m_oleObject->Close(OLECLOSE_NOSAVE);
        m_oleObject->SetClientSite(nullptr);
        m_oleObject.Release();
    }
    if (m_site) m_site->Disconnect();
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
