/*
 * Runs the JScript engine in-process and serves as its script site. The constructor creates the
 * engine, adds the name `external` and starts it; m_parse is set only when every step succeeded,
 * and Eval refuses to run without it. During a script the engine calls back into GetItemInfo for
 * the object behind the name and into OnScriptError with failures. COM must already be initialised
 * on the thread.
 */
#include "ScriptHost.h"

#include <cstdio>

TestScriptHost::TestScriptHost(IUnknown* external) : m_external(external) {
    CLSID jscript;
    if (FAILED(CLSIDFromProgID(L"JScript", &jscript))) return;
    if (FAILED(CoCreateInstance(jscript, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                                reinterpret_cast<void**>(&m_script))))
        return;
    IActiveScriptParse* parse = nullptr;
    if (FAILED(m_script->QueryInterface(__uuidof(IActiveScriptParse),
                                        reinterpret_cast<void**>(&parse))))
        return;
    // The site must be set first, since the engine asks it for the named item.
    if (FAILED(m_script->SetScriptSite(this)) || FAILED(parse->InitNew()) ||
        FAILED(m_script->AddNamedItem(L"external", SCRIPTITEM_ISVISIBLE)) ||
        FAILED(m_script->SetScriptState(SCRIPTSTATE_STARTED))) {
        parse->Release();
        return;
    }
    m_parse = parse;
}

TestScriptHost::~TestScriptHost() {
    if (m_parse) m_parse->Release();
    if (m_script) {
        // Close makes the engine let go of this site. Release here only counts and deletes
        // nothing, so the engine must be done before the object goes.
        m_script->Close();
        m_script->Release();
    }
}

HRESULT TestScriptHost::Eval(const wchar_t* expression, VARIANT* result) {
    if (!m_parse) return E_UNEXPECTED;
    // Cleared so that an error from an earlier script is not taken for this one's.
    m_lastError = S_OK;
    EXCEPINFO info = {};
    return m_parse->ParseScriptText(expression, nullptr, nullptr, nullptr, 0, 0,
                                    SCRIPTTEXT_ISEXPRESSION, result, &info);
}

std::wstring TestScriptHost::EvalText(const std::wstring& expression) {
    // For example, 1+1 gives "2". A caught error numbered -2146823281 becomes unsigned through >>>
    // 0 and gives "error 800a138f". A syntax error stops the whole text from parsing, so the catch
    // never runs and "eval failed" with the HRESULT comes back instead.
    const std::wstring wrapped =
        L"(function(){ try { return String(" + expression +
        L"); } catch (e) { return 'error ' + (e.number >>> 0).toString(16); } })()";
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = Eval(wrapped.c_str(), &result);
    std::wstring text;
    if (FAILED(hr)) {
        wchar_t code[32];
        swprintf(code, 32, L"eval failed %08lx", static_cast<unsigned long>(hr));
        text = code;
    } else if (V_VT(&result) == VT_BSTR && V_BSTR(&result)) {
        // Taking the length from the BSTR keeps any zero characters inside the text.
        text.assign(V_BSTR(&result), SysStringLen(V_BSTR(&result)));
    }
    VariantClear(&result);
    return text;
}

STDMETHODIMP TestScriptHost::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IActiveScriptSite) {
        *ppv = static_cast<IActiveScriptSite*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP TestScriptHost::GetLCID(LCID*) {
    return E_NOTIMPL;
}

STDMETHODIMP TestScriptHost::GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask,
                                         IUnknown** ppiunkItem, ITypeInfo** ppti) {
    if (ppti) *ppti = nullptr;
    if (ppiunkItem) *ppiunkItem = nullptr;
    if (!pstrName || wcscmp(pstrName, L"external") != 0) return TYPE_E_ELEMENTNOTFOUND;
    // Type information is refused, even when the object is asked for in the same call.
    if (dwReturnMask & SCRIPTINFO_ITYPEINFO) return TYPE_E_ELEMENTNOTFOUND;
    if ((dwReturnMask & SCRIPTINFO_IUNKNOWN) && ppiunkItem) {
        *ppiunkItem = m_external;
        // The engine releases the pointer it receives, so the borrowed object needs a reference of
        // its own for that.
        m_external->AddRef();
    }
    return S_OK;
}

STDMETHODIMP TestScriptHost::GetDocVersionString(BSTR*) {
    return E_NOTIMPL;
}

STDMETHODIMP TestScriptHost::OnScriptError(IActiveScriptError* error) {
    EXCEPINFO info = {};
    if (error && SUCCEEDED(error->GetExceptionInfo(&info))) {
        m_lastError = info.scode;
        // GetExceptionInfo hands over these strings to the caller; SysFreeString accepts null for
        // those left unset.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    return S_OK;
}
