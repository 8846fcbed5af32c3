// A plain window of one known colour over the whole screen, under the windows a test makes,
// so that what a layered window lets through lands somewhere known and shows that colour.
#pragma once

#include <windows.h>

#include "GameRun.h"
#include "winlib/Handles.h"

namespace testscreen {

class Backdrop {
  public:
    static constexpr COLORREF kColour = RGB(255, 0, 255);

    Backdrop() : m_brush(::CreateSolidBrush(kColour)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.hbrBackground = m_brush;
        wc.lpszClassName = kClass;
        ::RegisterClassA(&wc);
        m_hwnd = ::CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0,
                                   ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                                   nullptr, nullptr, wc.hInstance, nullptr);
        gamerun::Settle(100);
    }
    ~Backdrop() {
        ::DestroyWindow(m_hwnd);
        ::UnregisterClassA(kClass, ::GetModuleHandleA(nullptr));
    }
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

    HWND Handle() const { return m_hwnd; }

  private:
    static constexpr const char* kClass = "TestBackdrop";
    winlib::Brush m_brush;
    HWND m_hwnd = nullptr;
};

}  // namespace testscreen
