// Stand-ins for an ActiveX control as a container meets it: an in-place active object that
// records the key messages it is offered and takes the ones it is told to, and a whole
// window control, registered for this process only, that records what its site answers.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>

#include <set>
#include <utility>
#include <vector>

#include "winlib/Handles.h"

namespace standin {

// One key message as the active object saw it.
struct Key {
    UINT message;
    WPARAM key;
    bool operator==(const Key& other) const { return message == other.message && key == other.key; }
};

// A key message of the same kind for each of `keys`.
inline std::vector<Key> Keys(UINT message, std::initializer_list<WPARAM> keys) {
    std::vector<Key> result;
    for (WPARAM key : keys) result.push_back(Key{message, key});
    return result;
}

// An in-place active object. Reference counted; the creator holds the first reference.
class ActiveObject final : public IOleInPlaceActiveObject {
  public:
    // `owner`: the control it belongs to, kept alive by it as a real control's is.
    explicit ActiveObject(IUnknown* owner = nullptr) : m_owner(owner) {
        if (m_owner) m_owner->AddRef();
    }
    ActiveObject(const ActiveObject&) = delete;
    ActiveObject& operator=(const ActiveObject&) = delete;

    // What it was offered, in order.
    std::vector<Key> offered;
    // The messages it takes (S_OK); it leaves all others (S_FALSE).
    std::set<std::pair<UINT, WPARAM>> takes;
    void Take(const std::vector<Key>& keys) {
        for (const Key& k : keys) takes.insert({k.message, k.key});
    }
    bool WasOffered(UINT message, WPARAM key) const {
        for (const Key& k : offered)
            if (k.message == message && k.key == key) return true;
        return false;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IOleWindow && riid != IID_IOleInPlaceActiveObject)
            return E_NOINTERFACE;
        *ppv = static_cast<IOleInPlaceActiveObject*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG refs = --m_refs;
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }
    STDMETHODIMP GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = nullptr;
        return E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG msg) override {
        if (!msg) return E_POINTER;
        offered.push_back(Key{msg->message, msg->wParam});
        return takes.count({msg->message, msg->wParam}) ? S_OK : S_FALSE;
    }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

  private:
    ~ActiveObject() {
        if (m_owner) m_owner->Release();
    }
    LONG m_refs = 1;
    IUnknown* m_owner;
};

// Names a stand-in as a hosted control's in-place active object, through the frame that the
// control's site gives it, as the page's engine does when it becomes active. The caller
// holds one reference.
inline ActiveObject* NameActiveObject(IUnknown* hosted) {
    if (!hosted) return nullptr;
    winlib::ComPtr<IOleObject> control;
    if (FAILED(hosted->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(control.Put()))))
        return nullptr;
    winlib::ComPtr<IOleClientSite> site;
    if (FAILED(control->GetClientSite(site.Put())) || !site) return nullptr;
    winlib::ComPtr<IOleInPlaceSite> inPlace;
    if (FAILED(site.As(IID_IOleInPlaceSite, inPlace))) return nullptr;
    winlib::ComPtr<IOleInPlaceFrame> frame;
    winlib::ComPtr<IOleInPlaceUIWindow> document;
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof(info);
    if (FAILED(inPlace->GetWindowContext(frame.Put(), document.Put(), &position, &clip, &info)) ||
        !frame)
        return nullptr;
    auto* active = new ActiveObject;
    frame->SetActiveObject(active, L"page");
    return active;
}

// {6D3A4E1C-2B7F-4C55-9E1A-7A4B2C9D0E11}
inline const CLSID kControlClsid = {
    0x6d3a4e1c, 0x2b7f, 0x4c55, {0x9e, 0x1a, 0x7a, 0x4b, 0x2c, 0x9d, 0x0e, 0x11}};

// A window control: activated in place, its window is a plain static inside the container,
// and it names an ActiveObject to its frame. It keeps what its site answered.
class Control final : public IOleObject, public IOleInPlaceObject {
  public:
    Control() { ++Live(); }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Controls of this kind that exist now, and the one created last (null once it is gone).
    static int& Live() {
        static int live = 0;
        return live;
    }
    static Control*& Last() {
        static Control* last = nullptr;
        return last;
    }

    // What the site answered when it was given to the control.
    HRESULT controlSite = E_FAIL;
    HRESULT ambientDispatch = E_FAIL;
    struct Ambient {
        DISPID id;
        HRESULT hr;
        VARTYPE type;
        LONG value;  // VT_BOOL or VT_I4
    };
    std::vector<Ambient> ambients;
    // What the site and the frame named during activation.
    HWND siteWindow = nullptr;
    HWND frameWindow = nullptr;      // the frame's own GetWindow
    HWND frameInfoWindow = nullptr;  // GetWindowContext's frame information
    // What the site answered during InPlaceDeactivate.
    bool deactivated = false;
    HRESULT windowDuringDeactivation = E_FAIL;
    HWND siteWindowDuringDeactivation = nullptr;
    HRESULT onInPlaceDeactivate = E_FAIL;

    HWND window = nullptr;
    ActiveObject* active = nullptr;  // borrowed: the frame holds it

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IOleObject)
            *ppv = static_cast<IOleObject*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
            *ppv = static_cast<IOleInPlaceObject*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG refs = --m_refs;
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        if (m_site) m_site->Release();
        m_site = site;
        if (!site) return S_OK;
        site->AddRef();
        IOleControlSite* controlSiteInterface = nullptr;
        controlSite = site->QueryInterface(IID_IOleControlSite,
                                           reinterpret_cast<void**>(&controlSiteInterface));
        if (controlSiteInterface) controlSiteInterface->Release();
        IDispatch* ambient = nullptr;
        ambientDispatch = site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient));
        if (!ambient) return S_OK;
        const DISPID asked[] = {DISPID_AMBIENT_USERMODE, DISPID_AMBIENT_UIDEAD,
                                DISPID_AMBIENT_MESSAGEREFLECT, -5512 /* download control */};
        for (DISPID id : asked) {
            VARIANT value;
            ::VariantInit(&value);
            DISPPARAMS none{};
            const HRESULT hr =
                ambient->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                &value, nullptr, nullptr);
            LONG number = V_VT(&value) == VT_BOOL ? V_BOOL(&value)
                          : V_VT(&value) == VT_I4 ? V_I4(&value)
                                                  : 0;
            ambients.push_back(Ambient{id, hr, V_VT(&value), number});
            ::VariantClear(&value);
        }
        ambient->Release();
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override {
        if (!site) return E_POINTER;
        *site = m_site;
        if (m_site) m_site->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override {
        InPlaceDeactivate();
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) override {
        if (verb != OLEIVERB_INPLACEACTIVATE || !site || m_inPlaceSite) return E_NOTIMPL;
        if (FAILED(site->QueryInterface(IID_IOleInPlaceSite,
                                        reinterpret_cast<void**>(&m_inPlaceSite))))
            return E_FAIL;
        if (m_inPlaceSite->CanInPlaceActivate() != S_OK) return E_FAIL;
        m_inPlaceSite->OnInPlaceActivate();
        m_inPlaceSite->GetWindow(&siteWindow);
        OLEINPLACEFRAMEINFO info{};
        info.cb = sizeof(info);
        RECT position{}, clip{};
        IOleInPlaceUIWindow* document = nullptr;
        m_inPlaceSite->GetWindowContext(&m_frame, &document, &position, &clip, &info);
        if (document) document->Release();
        frameInfoWindow = info.hwndFrame;
        if (m_frame) m_frame->GetWindow(&frameWindow);
        window =
            ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, position.left, position.top,
                              position.right - position.left, position.bottom - position.top,
                              siteWindow, nullptr, ::GetModuleHandleA(nullptr), nullptr);
        // As a control that is its own active object: the frame's reference keeps it.
        active = new ActiveObject(static_cast<IOleObject*>(this));
        if (m_frame) m_frame->SetActiveObject(active, L"stand-in");
        active->Release();
        return window ? S_OK : E_FAIL;
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        if (status) *status = 0;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = window;
        return window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Asks its site on the way out, as real controls do; leaves its active object with the
    // frame, as a control that never became UI-active does.
    STDMETHODIMP InPlaceDeactivate() override {
        if (!m_inPlaceSite) return S_OK;
        deactivated = true;
        windowDuringDeactivation = m_inPlaceSite->GetWindow(&siteWindowDuringDeactivation);
        onInPlaceDeactivate = m_inPlaceSite->OnInPlaceDeactivate();
        if (window) ::DestroyWindow(window);
        window = nullptr;
        if (m_frame) m_frame->Release();
        m_frame = nullptr;
        m_inPlaceSite->Release();
        m_inPlaceSite = nullptr;
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override {
        if (window && position)
            ::MoveWindow(window, position->left, position->top, position->right - position->left,
                         position->bottom - position->top, TRUE);
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

  private:
    ~Control() {
        if (window) ::DestroyWindow(window);
        if (m_site) m_site->Release();
        --Live();
        if (Last() == this) Last() = nullptr;
    }

    LONG m_refs = 1;
    IOleClientSite* m_site = nullptr;
    IOleInPlaceSite* m_inPlaceSite = nullptr;
    IOleInPlaceFrame* m_frame = nullptr;
};

// Registers the control's class for this process while alive (COM must be initialised).
class Registration final : public IClassFactory {
  public:
    Registration() {
        m_hr = ::CoRegisterClassObject(kControlClsid, this, CLSCTX_INPROC_SERVER,
                                       REGCLS_MULTIPLEUSE, &m_cookie);
    }
    ~Registration() {
        if (SUCCEEDED(m_hr)) ::CoRevokeClassObject(m_cookie);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    bool Ok() const { return SUCCEEDED(m_hr); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // Lives on the test's stack; COM's references do not count.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* control = new Control;
        const HRESULT hr = control->QueryInterface(riid, ppv);
        if (SUCCEEDED(hr)) Control::Last() = control;
        control->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

  private:
    HRESULT m_hr = E_FAIL;
    DWORD m_cookie = 0;
};

// A text field on the page, inside the control's window: the key messages that reach it.
class Field {
  public:
    explicit Field(HWND page) {
        m_hwnd = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 4, 4, 120, 22,
                                   page, reinterpret_cast<HMENU>(static_cast<INT_PTR>(5000)),
                                   ::GetModuleHandleA(nullptr), nullptr);
        if (!m_hwnd) return;
        ::SetPropA(m_hwnd, "standin.Field", this);
        m_previous = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(
            m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Field::Procedure)));
    }
    ~Field() {
        if (::IsWindow(m_hwnd)) ::DestroyWindow(m_hwnd);
    }
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    HWND Handle() const { return m_hwnd; }
    std::vector<Key> received;
    bool Received(UINT message, WPARAM key) const {
        for (const Key& k : received)
            if (k.message == message && k.key == key) return true;
        return false;
    }

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = static_cast<Field*>(::GetPropA(hwnd, "standin.Field"));
        if (!self) return ::DefWindowProcA(hwnd, message, wParam, lParam);
        if (message >= WM_KEYFIRST && message <= WM_KEYLAST)
            self->received.push_back(Key{message, wParam});
        if (message == WM_NCDESTROY) ::RemovePropA(hwnd, "standin.Field");
        return ::CallWindowProcA(self->m_previous, hwnd, message, wParam, lParam);
    }

    HWND m_hwnd = nullptr;
    WNDPROC m_previous = nullptr;
};

}  // namespace standin
