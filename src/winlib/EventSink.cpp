/*
 * Turns a control's IDispatch event calls into calls of one std::function and reads their
 * arguments without failing. Invoke wraps the incoming DISPPARAMS in an EventArgs, which only
 * borrows them, so a handler must not keep it after returning. The typed readers all go through
 * At, which puts the arguments back in declared order. The sink counts its own references and
 * deletes itself at zero.
 */
#include "winlib/EventSink.h"
#include "winlib/Text.h"

#include <new>
#include <string>

namespace winlib {

VARIANT* EventArgs::At(UINT index) const {
    if (!m_params || !m_params->rgvarg || index >= m_params->cArgs) return nullptr;
    // With three arguments, index 0 reads rgvarg[2] and index 2 reads rgvarg[0]. The range check
    // above keeps this unsigned subtraction from wrapping.
    return &m_params->rgvarg[m_params->cArgs - 1 - index];
}

IDispatch* EventArgs::Dispatch(UINT index) const {
    const VARIANT* arg = At(index);
    if (!arg) return nullptr;
    if (V_VT(arg) == VT_DISPATCH) return V_DISPATCH(arg);
    if (V_VT(arg) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(arg)) return *V_DISPATCHREF(arg);
    return nullptr;
}

VARIANT* EventArgs::VariantPtr(UINT index) const {
    VARIANT* arg = At(index);
    if (arg && V_VT(arg) == (VT_BYREF | VT_VARIANT)) return V_VARIANTREF(arg);
    return arg;
}

VARIANT_BOOL* EventArgs::BoolPtr(UINT index) const {
    const VARIANT* arg = At(index);
    if (arg && V_VT(arg) == (VT_BYREF | VT_BOOL)) return V_BOOLREF(arg);
    return nullptr;
}

long EventArgs::Long(UINT index) const {
    VARIANT* arg = At(index);
    if (!arg) return 0;
    if (V_VT(arg) == VT_I4) return V_I4(arg);
    VARIANT number;
    VariantInit(&number);
    // Converting into a separate VARIANT leaves the event's argument as it was. A VT_I4 result
    // owns nothing, so it needs no VariantClear.
    if (FAILED(VariantChangeType(&number, arg, 0, VT_I4))) return 0;
    return V_I4(&number);
}

CString EventArgs::Text(UINT index) const {
    return TextOf(VariantPtr(index));
}

CString EventArgs::TextOf(const VARIANT* value) {
    if (!value) return CString();
    // A null BSTR is a valid empty string; SysStringLen gives 0 for it.
    if (V_VT(value) == VT_BSTR) return ToText(V_BSTR(value), SysStringLen(V_BSTR(value)));
    if (V_VT(value) == (VT_BYREF | VT_BSTR) && V_BSTRREF(value))
        return ToText(*V_BSTRREF(value), SysStringLen(*V_BSTRREF(value)));
    return CString();
}

CString EventArgs::ToText(const wchar_t* text, UINT length) {
    return CString(ToNarrow(text, length, CP_THREAD_ACP));
}

ComPtr<EventSink> EventSink::Create(REFIID eventsIid, Handler handler) {
    // The count starts at 1 and Adopt takes over that reference, so adding another here would leak
    // the sink.
    return ComPtr<EventSink>::Adopt(new EventSink(eventsIid, std::move(handler)));
}

STDMETHODIMP EventSink::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The events interface gets the same IDispatch pointer, since its events arrive through
    // Invoke.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != m_iid) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) EventSink::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) EventSink::Release() {
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    // Uses the local count because the object may already be deleted.
    return static_cast<ULONG>(refs);
}

STDMETHODIMP EventSink::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo) *pctinfo = 0;
    return S_OK;
}

STDMETHODIMP EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP EventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

STDMETHODIMP EventSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams,
                               VARIANT*, EXCEPINFO*, UINT*) {
    // The handler may end the control, and with it the control's reference to
    // the sink; both stay alive until the handler has returned.
    AddRef();
    HRESULT result = S_OK;
    // No exception may unwind into the control that fired the event.
    try {
        // Calls a copy, because the handler may call Disconnect, which would otherwise destroy the
        // function while it runs. Copying can throw, so it happens inside the try.
        Handler handler = m_handler;
        if (handler) handler(dispIdMember, EventArgs(pDispParams));
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    } catch (...) {
        result = E_UNEXPECTED;
    }
    // May delete the sink; only the local result is used after this.
    Release();
    return result;
}

}  // namespace winlib
