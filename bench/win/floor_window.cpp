// The floor for the start-up benchmark: the least a program can do to show one layered
// window under the same system.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = "floor";
    ::RegisterClassA(&wc);
    HWND hwnd = ::CreateWindowExA(WS_EX_LAYERED, "floor", "", WS_POPUP, 100, 100, 200, 200,
                                  nullptr, nullptr, instance, nullptr);
    ::SetLayeredWindowAttributes(hwnd, RGB(0, 255, 0), 0, LWA_COLORKEY);
    ::ShowWindow(hwnd, SW_SHOW);
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
    return 0;
}
