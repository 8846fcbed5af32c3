#pragma once
// Test helpers of the label and picture tests: reading back what a window shows, running the
// message loop, and small files made on the fly.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "winlib/Wnd.h"

namespace testpx {

// One shown top-level window for the whole test program, the parent of the child dialogs the
// tests make. Wine waits up to two seconds for the X server whenever a top-level window is
// hidden or destroyed; child windows go at once.
inline CWnd& HostWindow() {
    static CWnd* host = [] {
        auto* wnd = new CWnd;  // lives as long as the process
        const char* cls = CWnd::RegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW),
                                                 reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
        RECT rc{100, 100, 540, 440};
        wnd->CreateEx(WS_EX_TOOLWINDOW, cls, "test host", WS_POPUP | WS_CLIPCHILDREN, rc, nullptr,
                      0);
        wnd->ShowWindow(SW_SHOWNOACTIVATE);
        wnd->UpdateWindow();
        return wnd;
    }();
    return *host;
}

// The client area of a window as it is on screen, pixel by pixel.
class Capture {
  public:
    explicit Capture(HWND hwnd) {
        RECT rc{};
        ::GetClientRect(hwnd, &rc);
        m_width = rc.right;
        m_height = rc.bottom;
        if (m_width <= 0 || m_height <= 0) return;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC window = ::GetDC(hwnd);
        void* bits = nullptr;
        HBITMAP dib = ::CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC memory = ::CreateCompatibleDC(window);
        HGDIOBJ old = ::SelectObject(memory, dib);
        ::BitBlt(memory, 0, 0, m_width, m_height, window, 0, 0, SRCCOPY);
        ::GdiFlush();
        const auto* p = static_cast<const unsigned char*>(bits);
        m_pixels.resize(static_cast<size_t>(m_width) * m_height);
        for (size_t i = 0; i < m_pixels.size(); ++i)
            m_pixels[i] = RGB(p[i * 4 + 2], p[i * 4 + 1], p[i * 4]);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
        ::DeleteObject(dib);
        ::ReleaseDC(hwnd, window);
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF At(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_width + x]; }
    // Pixels for which `test` holds, inside (left, top, right, bottom) or everywhere.
    int Count(const std::function<bool(int x, int y, COLORREF)>& test) const {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) n += test(x, y, At(x, y)) ? 1 : 0;
        return n;
    }
    int CountColour(COLORREF c) const {
        return Count([c](int, int, COLORREF p) { return p == c; });
    }

  private:
    int m_width = 0;
    int m_height = 0;
    std::vector<COLORREF> m_pixels;
};

// Whether two colours differ by at most `tolerance` in each channel: smoothed text reaches
// its colour only near the middle of a stroke, and how smooth depends on the font found.
inline bool NearColour(COLORREF a, COLORREF b, int tolerance) {
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) &&
           close(GetBValue(a), GetBValue(b));
}

// Runs the message loop until `done` holds or `limit` ms have passed.
inline bool PumpUntil(const std::function<bool()>& done, DWORD limit = 3000) {
    DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        if (done()) return true;
        if (::GetTickCount() - start > limit) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

inline void Pump(DWORD ms = 50) {
    PumpUntil([] { return false; }, ms);
}

// A folder of its own under the temporary folder, removed with what it holds.
class TempFolder {
  public:
    explicit TempFolder(const char* name) {
        char temp[MAX_PATH];
        ::GetTempPathA(MAX_PATH, temp);
        m_path = std::string(temp) + name + std::to_string(::GetCurrentProcessId());
        ::CreateDirectoryA(m_path.c_str(), nullptr);
    }
    ~TempFolder() {
        for (const std::string& file : m_files) ::DeleteFileA(file.c_str());
        ::RemoveDirectoryA(m_path.c_str());
    }
    std::string Path(const std::string& name) {
        std::string path = m_path + "\\" + name;
        m_files.push_back(path);
        return path;
    }
    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::string path = Path(name);
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return path;
    }

  private:
    std::string m_path;
    std::vector<std::string> m_files;
};

// What `icon` looks like drawn at (0, 0) of a size x size picture over a grey background, row
// by row; empty for no icon. Two icons made from the same image give the same pixels.
inline std::vector<COLORREF> IconPixels(HICON icon, int size) {
    std::vector<COLORREF> pixels;
    if (!icon) return pixels;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP canvas = ::CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = ::SelectObject(memory, canvas);
    RECT all{0, 0, size, size};
    HBRUSH grey = ::CreateSolidBrush(RGB(128, 128, 128));
    ::FillRect(memory, &all, grey);
    ::DeleteObject(grey);
    if (::DrawIconEx(memory, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL)) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) pixels.push_back(::GetPixel(memory, x, y));
    }
    ::SelectObject(memory, old);
    ::DeleteObject(canvas);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

// The pixels of the icon in an .ico file as LoadImageA gives it at the system's icon size.
inline std::vector<COLORREF> IconFilePixels(const char* path) {
    HICON icon = static_cast<HICON>(::LoadImageA(nullptr, path, IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    std::vector<COLORREF> pixels = IconPixels(icon, ::GetSystemMetrics(SM_CXICON));
    if (icon) ::DestroyIcon(icon);
    return pixels;
}

// Whether two icon pictures of IconPixels are the same, saying how far they differ if not.
inline std::string IconDifference(const std::vector<COLORREF>& expected,
                                  const std::vector<COLORREF>& actual) {
    if (actual.empty()) return "no icon was drawn";
    if (expected.size() != actual.size()) return "the icons differ in size";
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) differing += expected[i] != actual[i] ? 1 : 0;
    if (!differing) return std::string();
    return std::to_string(differing) + " of " + std::to_string(expected.size()) + " pixels differ";
}

// Has a window and each of its descendants draw themselves into a memory DC (WM_PRINT), so
// that every control draws without the window being shown: Wine waits for the X server
// whenever a shown top-level window is hidden or destroyed. Wine's WM_PRINT does not pass on
// to children, so each window is asked on its own.
inline BOOL CALLBACK PrintOneOffScreen(HWND hwnd, LPARAM memory) {
    ::PrintWindow(hwnd, reinterpret_cast<HDC>(memory), 0);
    return TRUE;
}

inline void PrintOffScreen(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP canvas = ::CreateCompatibleBitmap(screen, r.right - r.left, r.bottom - r.top);
    HGDIOBJ old = ::SelectObject(memory, canvas);
    PrintOneOffScreen(hwnd, reinterpret_cast<LPARAM>(memory));
    ::EnumChildWindows(hwnd, &PrintOneOffScreen, reinterpret_cast<LPARAM>(memory));
    ::SelectObject(memory, old);
    ::DeleteObject(canvas);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

// A bottom-up 24-bit bitmap file; colour(x, y) gives each pixel (y from the top).
inline std::vector<unsigned char> BitmapFile(int width, int height,
                                             const std::function<COLORREF(int, int)>& colour) {
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(stride * height);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + info.biSizeImage;
    std::vector<unsigned char> bytes(file.bfSize, 0);
    std::memcpy(bytes.data(), &file, sizeof(file));
    std::memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            COLORREF c = colour(x, height - 1 - y);
            unsigned char* p = &bytes[file.bfOffBits + static_cast<size_t>(y) * stride + x * 3];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    return bytes;
}

}  // namespace testpx
