#include "browser/DocHostUIHandler.h"

CDocHostUIHandler::CDocHostUIHandler() : m_refCount(0), m_pExternal(new CDispatchImpl_Hooker) {}

CDocHostUIHandler::~CDocHostUIHandler() = default;

STDMETHODIMP CDocHostUIHandler::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv || IsBadWritePtr(ppv, sizeof(*ppv))) return E_INVALIDARG;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDocHostUIHandler) {
        *ppv = static_cast<IDocHostUIHandler*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDocHostUIHandler::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

STDMETHODIMP_(ULONG) CDocHostUIHandler::Release() {
    return static_cast<ULONG>(InterlockedDecrement(&m_refCount));
}

STDMETHODIMP CDocHostUIHandler::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
    return S_OK;  // handled: no menu of the browser's own
}

STDMETHODIMP CDocHostUIHandler::GetHostInfo(DOCHOSTUIINFO* pInfo) {
    if (!pInfo) return E_INVALIDARG;
    pInfo->cbSize = sizeof(DOCHOSTUIINFO);
    pInfo->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER;
    pInfo->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    pInfo->pchHostCss = nullptr;
    pInfo->pchHostNS = nullptr;
    return S_OK;
}

STDMETHODIMP CDocHostUIHandler::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                       IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
    return S_OK;
}

STDMETHODIMP CDocHostUIHandler::HideUI() {
    return S_OK;
}

STDMETHODIMP CDocHostUIHandler::UpdateUI() {
    return S_OK;
}

STDMETHODIMP CDocHostUIHandler::EnableModeless(BOOL) {
    return S_OK;
}

STDMETHODIMP CDocHostUIHandler::OnDocWindowActivate(BOOL) {
    return S_OK;
}

STDMETHODIMP CDocHostUIHandler::OnFrameWindowActivate(BOOL) {
    return S_OK;
}

STDMETHODIMP CDocHostUIHandler::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) {
    return S_OK;
}

// The page's engine keeps its keys (Tab between fields, Enter, the text shortcuts): S_OK would
// say they were handled here, and the container would then drop them. Only the engine's
// Ctrl+N (a new browser window) and Ctrl+O (an address box) are taken from it: a launcher opens
// no windows and no addresses of the player's choosing.
STDMETHODIMP CDocHostUIHandler::TranslateAccelerator(LPMSG lpMsg, const GUID*, DWORD) {
    if (lpMsg && (lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_KEYUP) &&
        (lpMsg->wParam == 'N' || lpMsg->wParam == 'O') && ::GetKeyState(VK_CONTROL) < 0 &&
        ::GetKeyState(VK_MENU) >= 0)
        return S_OK;
    return S_FALSE;
}

STDMETHODIMP CDocHostUIHandler::GetOptionKeyPath(LPOLESTR* pchKey, DWORD) {
    if (pchKey) *pchKey = nullptr;
    return S_OK;
}

STDMETHODIMP CDocHostUIHandler::GetDropTarget(IDropTarget*, IDropTarget** ppDropTarget) {
    if (ppDropTarget) *ppDropTarget = nullptr;
    return S_OK;
}

// No reference is taken: the external object is not reference counted.
STDMETHODIMP CDocHostUIHandler::GetExternal(IDispatch** ppDispatch) {
    if (!ppDispatch) return E_INVALIDARG;
    *ppDispatch = m_pExternal.get();
    return S_OK;
}

STDMETHODIMP CDocHostUIHandler::TranslateUrl(DWORD, LPWSTR, LPWSTR* ppchURLOut) {
    if (ppchURLOut) *ppchURLOut = nullptr;
    return S_OK;
}

STDMETHODIMP CDocHostUIHandler::FilterDataObject(IDataObject*, IDataObject** ppDORet) {
    if (ppDORet) *ppDORet = nullptr;
    return S_OK;
}
