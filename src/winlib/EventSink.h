#pragma once
// Receiving a control's events: an IDispatch sink that hands each event to its
// owner, and typed access to the event's arguments.
#include <windows.h>
#include <oaidl.h>

#include <functional>

#include "winlib/Handles.h"
#include "winlib/String.h"

namespace winlib {

// The arguments of one event in their declared order (DISPPARAMS holds them
// reversed). An absent argument or one of an unexpected type reads as null,
// zero or empty text; reading never fails.
class EventArgs {
  public:
    explicit EventArgs(const DISPPARAMS* params) : m_params(params) {}

    UINT Count() const { return m_params ? m_params->cArgs : 0; }
    // The argument itself, or null when absent.
    VARIANT* At(UINT index) const;

    // VT_DISPATCH, directly or by reference.
    IDispatch* Dispatch(UINT index) const;
    // The VARIANT a VT_BYREF | VT_VARIANT argument refers to; any other argument
    // is its own VARIANT.
    VARIANT* VariantPtr(UINT index) const;
    // VT_BYREF | VT_BOOL only.
    VARIANT_BOOL* BoolPtr(UINT index) const;
    // Numbers coerced to a 32-bit integer; 0 otherwise.
    long Long(UINT index) const;
    // A string (VT_BSTR, directly or by reference, or inside a referenced VARIANT)
    // as 8-bit text in the thread's code page; empty otherwise.
    CString Text(UINT index) const;

    // A VARIANT's string as 8-bit text (CP_THREAD_ACP); empty for anything else.
    static CString TextOf(const VARIANT* value);
    // A wide string as 8-bit text (CP_THREAD_ACP).
    static CString ToText(const wchar_t* text, UINT length);

  private:
    const DISPPARAMS* m_params;
};

// An event sink that calls its handler for every event until Disconnect. The
// control holds references to it, so it may outlive the object it reports to.
class EventSink : public IDispatch {
  public:
    using Handler = std::function<void(DISPID, const EventArgs&)>;

    // `eventsIid` is the outgoing interface the sink is connected to.
    static ComPtr<EventSink> Create(REFIID eventsIid, Handler handler);
    void Disconnect() { m_handler = nullptr; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IDispatch: events arrive through Invoke only.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override;

  private:
    EventSink(REFIID eventsIid, Handler handler)
        : m_iid(eventsIid), m_handler(std::move(handler)) {}
    virtual ~EventSink() = default;

    LONG m_refs = 1;
    IID m_iid;
    Handler m_handler;
};

}  // namespace winlib
