// Runs JScript with a given object visible to the script as `external`, so
// tests can call the page-callable object the way a page does.
#pragma once

#include <windows.h>
#include <activscp.h>

#include <string>

class TestScriptHost : public IActiveScriptSite {
  public:
    explicit TestScriptHost(IUnknown* external);
    TestScriptHost(const TestScriptHost&) = delete;
    TestScriptHost& operator=(const TestScriptHost&) = delete;
    ~TestScriptHost();

    bool Ready() const { return m_parse != nullptr; }

    // Evaluates one expression; the caller clears *result.
    HRESULT Eval(const wchar_t* expression, VARIANT* result);
    // The expression's value through String(), or "error <hex code>" when
    // evaluating it raised a script error.
    std::wstring EvalText(const std::wstring& expression);

    // The code of the last script error reported to the site, 0 if none.
    HRESULT LastScriptError() const { return m_lastError; }

    // IActiveScriptSite
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP GetLCID(LCID* plcid) override;
    STDMETHODIMP GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask, IUnknown** ppiunkItem,
                             ITypeInfo** ppti) override;
    STDMETHODIMP GetDocVersionString(BSTR* pbstrVersion) override;
    STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
    STDMETHODIMP OnScriptError(IActiveScriptError* error) override;
    STDMETHODIMP OnEnterScript() override { return S_OK; }
    STDMETHODIMP OnLeaveScript() override { return S_OK; }

  private:
    IUnknown* m_external;  // borrowed
    IActiveScript* m_script = nullptr;
    IActiveScriptParse* m_parse = nullptr;
    ULONG m_refs = 1;
    HRESULT m_lastError = S_OK;
};

// COM for the test's thread, single-threaded like the launcher's.
class TestComApartment {
  public:
    TestComApartment() : m_hr(CoInitialize(nullptr)) {}
    TestComApartment(const TestComApartment&) = delete;
    TestComApartment& operator=(const TestComApartment&) = delete;
    ~TestComApartment() {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }

  private:
    HRESULT m_hr;
};
