#include "browser/DispatchImplHooker.h"
#include "diag/Log.h"
#include "winlib/Text.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Storage for the argument texts of one call: a buffer in the call's own
// frame, with heap blocks only for texts too long for it. Nested calls from
// a callback get their own storage, so the outer texts stay valid.
class CallTextStorage {
  public:
    CallTextStorage() = default;
    CallTextStorage(const CallTextStorage&) = delete;
    CallTextStorage& operator=(const CallTextStorage&) = delete;

    char* Allocate(size_t size) {
        if (size <= sizeof(m_local) - m_used) {
            char* block = m_local + m_used;
            m_used += size;
            return block;
        }
        m_spill.emplace_back(new char[size]);
        return m_spill.back().get();
    }

  private:
    char m_local[4096];
    size_t m_used = 0;
    std::vector<std::unique_ptr<char[]>> m_spill;
};

// Clears a VARIANT when it leaves scope.
class ScopedVariant {
  public:
    ScopedVariant() { VariantInit(&m_value); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    ~ScopedVariant() { VariantClear(&m_value); }
    VARIANT* get() { return &m_value; }

  private:
    VARIANT m_value;
};

// Null for a null string or a failed conversion; "" for an empty string.
const char* ToThreadAnsi(BSTR text, CallTextStorage& storage) {
    if (!text) return nullptr;
    const UINT length = SysStringLen(text);
    if (length == 0) {
        char* empty = storage.Allocate(1);
        empty[0] = '\0';
        return empty;
    }
    const int size = WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(length), nullptr,
                                         0, nullptr, nullptr);
    if (size <= 0) return nullptr;
    char* buffer = storage.Allocate(static_cast<size_t>(size) + 1);
    WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(length), buffer, size, nullptr,
                        nullptr);
    buffer[size] = '\0';
    return buffer;
}

// A method name as 8-bit text; false when the name has characters the code
// page lacks, which would otherwise turn into '?' and could match another
// name.
bool NameToThreadAnsi(const wchar_t* name, std::string& out) {
    const int length = static_cast<int>(wcslen(name));
    out.clear();
    if (length == 0) return true;
    BOOL usedDefault = FALSE;
    int size = WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, name, length, nullptr, 0,
                                   nullptr, &usedDefault);
    if (size <= 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
        // UTF-8 and UTF-7 take neither flag; they convert every valid name.
        usedDefault = FALSE;
        size = WideCharToMultiByte(CP_THREAD_ACP, 0, name, length, nullptr, 0, nullptr, nullptr);
    }
    if (size <= 0 || usedDefault) return false;
    out.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_THREAD_ACP, 0, name, length, &out[0], size, nullptr, nullptr);
    return true;
}

// One line per call: the command's name and how many arguments came, never what they say.
void LogCall(const char* name, UINT count, const char* outcome) {
    diag::Info("page", "page command %s, %u argument%s: %s", name, count, count == 1 ? "" : "s",
               outcome);
}

}  // namespace

CDispatchImpl_Hooker::CDispatchImpl_Hooker() : m_pOwner(nullptr) {}

CDispatchImpl_Hooker::~CDispatchImpl_Hooker() = default;

bool CDispatchImpl_Hooker::RegisterMethod(const MethodEntry& entry) {
    if (!entry.name || !entry.callback || entry.argCount < 0 || entry.argCount > kMaxArgs)
        return false;
    if (m_idsByName.count(entry.name)) return false;
    const DISPID id = kFirstDispId + static_cast<DISPID>(m_idsByName.size());
    m_idsByName.emplace(entry.name, id);
    m_methodsById.emplace(id, entry);
    return true;
}

STDMETHODIMP CDispatchImpl_Hooker::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP CDispatchImpl_Hooker::GetTypeInfoCount(UINT*) {
    return E_NOTIMPL;
}

STDMETHODIMP CDispatchImpl_Hooker::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}

STDMETHODIMP CDispatchImpl_Hooker::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                                 DISPID* rgDispId) {
    // The name's 8-bit copy is the only allocation.
    try {
        return FindId(rgszNames, cNames, rgDispId);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CDispatchImpl_Hooker::FindId(LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId) const {
    if (!rgDispId) return E_INVALIDARG;
    if (cNames == 0) return DISP_E_UNKNOWNNAME;
    std::string name;
    if (!rgszNames || !rgszNames[0] || !NameToThreadAnsi(rgszNames[0], name)) {
        diag::Info("page", "page command refused: its name has characters the code page lacks");
        rgDispId[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    const auto found = m_idsByName.find(name);
    if (found == m_idsByName.end()) {
        diag::Info("page", "page command %s refused: there is no such command", name.c_str());
        return E_FAIL;
    }
    rgDispId[0] = found->second;
    return S_OK;
}

STDMETHODIMP CDispatchImpl_Hooker::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags,
                                          DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*,
                                          UINT*) {
    // Nothing may unwind through the script engine: the argument texts' storage, and
    // whatever the command allocates, answer with a code instead.
    try {
        return Call(dispIdMember, wFlags, pDispParams, pVarResult);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CDispatchImpl_Hooker::Call(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult) {
    const UINT given = pDispParams ? pDispParams->cArgs : 0;
    const auto found = m_methodsById.find(dispIdMember);
    if (found == m_methodsById.end()) {
        diag::Info("page", "page command number %ld refused: there is no such command",
                   static_cast<long>(dispIdMember));
        return E_FAIL;
    }
    const MethodEntry& entry = found->second;
    // Every entry is a method: reading or assigning one as a property runs nothing. Script
    // engines call with DISPATCH_METHOD, alone or together with DISPATCH_PROPERTYGET.
    if (!(wFlags & DISPATCH_METHOD) ||
        (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) {
        LogCall(entry.name, given, "refused: read or written, not called");
        return DISP_E_MEMBERNOTFOUND;
    }
    if (m_pGate && !m_pGate(m_pOwner)) {
        LogCall(entry.name, given, "refused: the page is not trusted");
        return E_ACCESSDENIED;
    }
    if (!pDispParams || (pDispParams->cArgs && !pDispParams->rgvarg)) {
        LogCall(entry.name, given, "refused: its arguments are missing");
        return E_INVALIDARG;
    }
    if (pDispParams->cArgs != static_cast<UINT>(entry.argCount)) {
        diag::Info("page", "page command %s, %u argument%s: refused: it takes %d", entry.name,
                   given, given == 1 ? "" : "s", entry.argCount);
        return E_FAIL;
    }

    // The page's first argument is the last element of rgvarg.
    CallTextStorage storage;
    const char* args[kMaxArgs + 1] = {};
    const int count = entry.argCount;
    for (int i = 0; i < count; ++i) {
        VARIANT* arg = &pDispParams->rgvarg[count - 1 - i];
        ScopedVariant converted;
        BSTR text;
        if (V_VT(arg) == VT_BSTR) {
            text = V_BSTR(arg);
        } else {
            if (FAILED(VariantChangeType(converted.get(), arg, 0, VT_BSTR))) {
                LogCall(entry.name, given, "refused: an argument cannot be read as text");
                return E_FAIL;
            }
            text = V_BSTR(converted.get());
        }
        args[i] = ToThreadAnsi(text, storage);
    }

    LogCall(entry.name, given, "ran");
    const char* result = entry.callback(m_pOwner, args, count);
    if (result && pVarResult) {
        m_bstrResult.Reset(winlib::ToBstr(result, CP_THREAD_ACP));
        // Out of memory goes back to the caller as a code: nothing may
        // unwind through the script engine.
        if (!m_bstrResult) return E_OUTOFMEMORY;
        V_VT(pVarResult) = VT_BSTR;
        V_BSTR(pVarResult) = m_bstrResult.Detach();
    }
    return S_OK;
}
