// CPU share of one playing animation: a 30-frame GIF on a picture control, played for a few
// seconds with the message loop running, as in the game window. Prints the share of one core
// used by the whole process (aim: below 2%). Usage: bench_picture_cpu [seconds per run]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../tests/unit/support/GifBuilder.h"
#include "controls/PictureEx.h"

namespace {

ULONGLONG CpuTime100ns() {
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto value = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return value(kernel) + value(user);
}

std::vector<std::uint8_t> Animation(unsigned delay) {
    std::vector<testgif::Rgb> colours(32);
    for (int i = 0; i < 32; ++i)
        colours[i] = {std::uint8_t(i * 8), std::uint8_t(255 - i * 8), std::uint8_t(i * 3)};
    testgif::GifBuilder gif;
    gif.Screen(120, 90, colours).Application();
    for (int i = 0; i < 30; ++i) {
        std::vector<std::uint8_t> pixels(120 * 90);
        for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = std::uint8_t((p / 7 + i) % 32);
        gif.Control(delay, i % 3 == 0 ? 2 : 1).ImagePixels(0, 0, 120, 90, pixels);
    }
    return gif.Trailer().Bytes();
}

// Plays the animation for `seconds` and returns the process's CPU share of one core, in %.
double Play(HWND host, unsigned delay, int seconds) {
    HWND placeholder = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50,
                                         host, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    CPictureEx picture;
    picture.SubclassWindow(placeholder);
    const std::vector<std::uint8_t> bytes = Animation(delay);
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(::GlobalLock(block), bytes.data(), bytes.size());
    ::GlobalUnlock(block);
    if (!picture.LoadFromMemory(block, static_cast<DWORD>(bytes.size()))) {
        std::printf("load failed\n");
        std::exit(1);
    }
    ::GlobalFree(block);
    picture.Draw();

    const ULONGLONG cpuStart = CpuTime100ns();
    const DWORD wallStart = ::GetTickCount();
    while (::GetTickCount() - wallStart < static_cast<DWORD>(seconds) * 1000) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    const double cpuMs = static_cast<double>(CpuTime100ns() - cpuStart) / 10000.0;
    const double wallMs = static_cast<double>(::GetTickCount() - wallStart);
    picture.Unload();
    ::DestroyWindow(placeholder);
    return 100.0 * cpuMs / wallMs;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (seconds <= 0) seconds = 5;
    ::CoInitialize(nullptr);
    const char* cls =
        CWnd::RegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    HWND host = ::CreateWindowExA(WS_EX_TOOLWINDOW, cls, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                                  200, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    // Delay 1 (10 ms) is shown for the 100 ms minimum; 5 (50 ms) is the fastest a file can ask.
    for (unsigned delay : {1u, 5u}) {
        std::printf("30 frames, delay %u: %.2f%% of one core\n", delay, Play(host, delay, seconds));
        std::fflush(stdout);
    }
    ::DestroyWindow(host);
    return 0;
}
