// The object page script reaches as window.external: an IDispatch whose
// methods are named entries of a run-time table, each with a fixed number of
// arguments and a plain callback that receives them as 8-bit texts.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <map>
#include <string>

// A page-callable method: (owner, argument texts in the order the page wrote
// them, argument count). An argument text is null when it was absent. The
// texts live only during the call. Returns the text handed back to the page,
// or null for no value.
typedef const char* (*ExternalMethod)(void* owner, const char* const* args, int argCount);

// Asked with the owner before a method runs: false refuses the call with E_ACCESSDENIED.
typedef bool (*CallGate)(void* owner);

struct MethodEntry {
    const char* name;  // kept as a pointer: must outlive the object
    int argCount;
    ExternalMethod callback;
};

class CDispatchImpl_Hooker : public IDispatch {
  public:
    static const DISPID kFirstDispId = 1000;
    static const int kMaxArgs = 256;

    CDispatchImpl_Hooker();
    CDispatchImpl_Hooker(const CDispatchImpl_Hooker&) = delete;
    CDispatchImpl_Hooker& operator=(const CDispatchImpl_Hooker&) = delete;
    virtual ~CDispatchImpl_Hooker();

    // False, with nothing changed, for a name already present and for an
    // entry that could never be called (no name or callback, a count
    // outside 0..kMaxArgs).
    bool RegisterMethod(const MethodEntry& entry);

    void SetOwner(void* owner) { m_pOwner = owner; }
    void* Owner() const { return m_pOwner; }
    void SetCallGate(CallGate gate) { m_pGate = gate; }

    // IUnknown. Not reference counted: the document host handler owns it.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 0; }
    STDMETHODIMP_(ULONG) Release() override { return 0; }

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override;

  private:
    // The bodies of GetIDsOfNames and Invoke, which may throw.
    HRESULT FindId(LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId) const;
    HRESULT Call(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult);

    // Owns a BSTR until it is handed over.
    class BstrHolder {
      public:
        BstrHolder() = default;
        BstrHolder(const BstrHolder&) = delete;
        BstrHolder& operator=(const BstrHolder&) = delete;
        ~BstrHolder() { Reset(nullptr); }
        void Reset(BSTR value) {
            if (m_value) SysFreeString(m_value);
            m_value = value;
        }
        BSTR Detach() {
            BSTR value = m_value;
            m_value = nullptr;
            return value;
        }
        explicit operator bool() const { return m_value != nullptr; }

      private:
        BSTR m_value = nullptr;
    };

    std::map<DISPID, MethodEntry> m_methodsById;
    std::map<std::string, DISPID> m_idsByName;
    BstrHolder m_bstrResult;
    void* m_pOwner;
    CallGate m_pGate = nullptr;
};
