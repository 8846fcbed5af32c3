// CPU share and memory of playing animations on a picture control, with the message loop
// running as in the game window:
// - a 30-frame 120 x 90 GIF (aim: below 2% of one core);
// - a long one like a real operator's file: 783 frames of 640 x 421 in about 800 KB, at its
//   100 ms delays: CPU share, and the process's memory before loading, after loading and after
//   playing (aim: bounded by the file and the canvases, not by the number of frames shown),
//   and the CPU time to decode and compose one frame when frames follow without waiting.
// Usage: bench_picture_cpu [seconds per run]
#include <windows.h>
#include <psapi.h>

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

// The process's working set (Wine reports no private bytes, so resident memory it is).
double WorkingSetMb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize / 1048576.0;
}

// 783 full frames of 640 x 421, each of its own colour (a two-entry local table).
std::vector<std::uint8_t> LongAnimation(unsigned delay) {
    testgif::GifBuilder gif;
    gif.Screen(640, 421, {}).Application().Compressed(2);
    const std::vector<std::uint8_t> pixels(640 * 421, 1);
    for (int i = 0; i < 783; ++i) {
        testgif::Rgb colour{std::uint8_t(i & 0xFF), std::uint8_t(i >> 8), 77};
        gif.Control(delay, 1).ImagePixels(0, 0, 640, 421, pixels, {{0, 0, 0}, colour});
    }
    return gif.Trailer().Bytes();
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

// Counts the frames shown; with `noWait` the frames follow each other at once.
class FrameCounter : public IFrameListener {
  public:
    explicit FrameCounter(bool noWait) : m_noWait(noWait) {}
    DWORD FrameShown(size_t, DWORD wait) override {
        ::InterlockedIncrement(&frames);
        return m_noWait ? 0 : wait;
    }
    volatile LONG frames = 0;

  private:
    bool m_noWait;
};

struct Run {
    double cpuShare;    // % of one core
    double msPerFrame;  // CPU time per frame shown
    LONG frames;
    double beforeLoadMb, afterLoadMb, endMb;
};

// Plays `bytes` for `seconds` and measures the whole process.
Run Play(HWND host, const std::vector<std::uint8_t>& bytes, int seconds, bool noWait) {
    HWND placeholder = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50,
                                         host, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    Run run{};
    run.beforeLoadMb = WorkingSetMb();
    CPictureEx picture;
    picture.SubclassWindow(placeholder);
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(::GlobalLock(block), bytes.data(), bytes.size());
    ::GlobalUnlock(block);
    if (!picture.LoadFromMemory(block, static_cast<DWORD>(bytes.size()))) {
        std::printf("load failed\n");
        std::exit(1);
    }
    ::GlobalFree(block);
    run.afterLoadMb = WorkingSetMb();
    FrameCounter counter(noWait);
    picture.SetFrameListener(&counter);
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
    picture.Stop();
    const double cpuMs = static_cast<double>(CpuTime100ns() - cpuStart) / 10000.0;
    const double wallMs = static_cast<double>(::GetTickCount() - wallStart);
    run.endMb = WorkingSetMb();
    run.frames = counter.frames;
    run.cpuShare = 100.0 * cpuMs / wallMs;
    run.msPerFrame = run.frames ? cpuMs / run.frames : 0;
    picture.Unload();
    ::DestroyWindow(placeholder);
    return run;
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
        Run run = Play(host, Animation(delay), seconds, false);
        std::printf("30 frames of 120 x 90, delay %u: %.2f%% of one core\n", delay, run.cpuShare);
        std::fflush(stdout);
    }
    const std::vector<std::uint8_t> longFile = LongAnimation(10);
    std::printf("783 frames of 640 x 421: a file of %zu bytes\n", longFile.size());
    Run played = Play(host, longFile, seconds, false);
    std::printf("  at its 100 ms delays: %.2f%% of one core, %ld frames shown\n", played.cpuShare,
                static_cast<long>(played.frames));
    std::printf("  working set: %.1f MB before loading, %.1f MB loaded, %.1f MB after playing\n",
                played.beforeLoadMb, played.afterLoadMb, played.endMb);
    Run burst = Play(host, longFile, seconds, true);
    std::printf("  without waiting: %ld frames (%.1f loops), %.2f ms of CPU per frame\n",
                static_cast<long>(burst.frames), burst.frames / 783.0, burst.msPerFrame);
    std::printf("  working set: %.1f MB loaded, %.1f MB after %ld frames\n", burst.afterLoadMb,
                burst.endMb, static_cast<long>(burst.frames));
    std::fflush(stdout);
    ::DestroyWindow(host);
    return 0;
}
