// Counts the reloads asked of the WebBrowser controls of this process: under Wine no page
// ever loads, so a reload leaves no other trace. While a spy lives, the controls' Refresh
// method is replaced by a counter in their interface table.
#pragma once

#include <windows.h>
#include <exdisp.h>

class RefreshSpy {
  public:
    // `browser`: any control of the kind to watch; all of them share the table.
    explicit RefreshSpy(IWebBrowser2* browser) {
        if (!browser) return;
        void** table = *reinterpret_cast<void***>(browser);
        m_slot = &table[kRefreshSlot];
        // The slot's own type: a counter of another calling convention would not compile (on
        // i686 a method takes its arguments, `this` included, the __stdcall way).
        RefreshMethod counted = &Counted;
        m_original = Swap(reinterpret_cast<void*>(counted));
        s_count = 0;
    }
    ~RefreshSpy() {
        if (m_slot) Swap(m_original);
    }
    RefreshSpy(const RefreshSpy&) = delete;
    RefreshSpy& operator=(const RefreshSpy&) = delete;

    bool Watching() const { return m_slot != nullptr; }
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

    void* Swap(void* method) {
        DWORD protection = 0;
        ::VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &protection);
        void* previous = *m_slot;
        *m_slot = method;
        ::VirtualProtect(m_slot, sizeof(void*), protection, &protection);
        return previous;
    }

    void** m_slot = nullptr;
    void* m_original = nullptr;
    static inline int s_count = 0;
};
