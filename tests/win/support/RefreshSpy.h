// Counts the reloads asked of the WebBrowser controls of this process: under Wine no page
// ever loads, so a reload leaves no other trace. While a spy lives, the controls' Refresh
// method is replaced by a counter in their interface table.
#pragma once

#include <windows.h>
#include <exdisp.h>

#include "SlotPatch.h"

class RefreshSpy {
  public:
    // `browser`: any control of the kind to watch; all of them share the table.
    // The counter has the slot's own type: one of another calling convention would not
    // compile (on i686 a method takes its arguments, `this` included, the __stdcall way).
    explicit RefreshSpy(IWebBrowser2* browser)
        : m_patch(browser ? testhook::MethodSlot(browser, kRefreshSlot) : nullptr,
                  reinterpret_cast<void*>(RefreshMethod(&Counted))) {
        s_count = 0;
    }
    RefreshSpy(const RefreshSpy&) = delete;
    RefreshSpy& operator=(const RefreshSpy&) = delete;

    bool Watching() const { return m_patch.Active(); }
    static int Count() { return s_count; }
    static void Reset() { s_count = 0; }

  private:
    // IUnknown (3) and IDispatch (4), then GoBack, GoForward, GoHome, GoSearch, Navigate.
    static const int kRefreshSlot = 12;
    using RefreshMethod = HRESULT(STDMETHODCALLTYPE*)(IWebBrowser2*);

    static HRESULT STDMETHODCALLTYPE Counted(IWebBrowser2*) {
        ++s_count;
        return S_OK;
    }

    testhook::SlotPatch m_patch;
    static inline int s_count = 0;
};
