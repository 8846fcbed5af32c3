// Records the navigations asked of the WebBrowser controls of this process, in place of the
// real ones: the address and the flags. While a spy lives, the controls' Navigate method is
// replaced in their interface table (all controls of the kind share it).
#pragma once

#include <windows.h>
#include <exdisp.h>

#include <string>
#include <vector>

#include "SlotPatch.h"

class NavigateSpy {
  public:
    struct Call {
        std::wstring url;
        long flags;
    };

    explicit NavigateSpy(IWebBrowser2* browser)
        : m_patch(testhook::MethodSlot(browser, kNavigateSlot),
                  reinterpret_cast<void*>(NavigateMethod(&Recorded))) {
        Calls().clear();
    }
    NavigateSpy(const NavigateSpy&) = delete;
    NavigateSpy& operator=(const NavigateSpy&) = delete;

    static std::vector<Call>& Calls() {
        static std::vector<Call> calls;
        return calls;
    }

  private:
    // IUnknown (3) and IDispatch (4), then GoBack, GoForward, GoHome, GoSearch.
    static const int kNavigateSlot = 11;
    using NavigateMethod = HRESULT(STDMETHODCALLTYPE*)(IWebBrowser2*, BSTR, VARIANT*, VARIANT*,
                                                       VARIANT*, VARIANT*);

    static HRESULT STDMETHODCALLTYPE Recorded(IWebBrowser2*, BSTR url, VARIANT* flags, VARIANT*,
                                              VARIANT*, VARIANT*) {
        const long value = flags && V_VT(flags) == VT_I4 ? V_I4(flags) : -1;
        Calls().push_back({url ? std::wstring(url, ::SysStringLen(url)) : std::wstring(), value});
        return S_OK;
    }

    testhook::SlotPatch m_patch;
};
