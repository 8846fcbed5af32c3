// The game window with the sample skin, resized in process: the time of one layout pass (one
// WM_SIZE), of a storm of 500 WM_SIZE messages, and the animation threads before and after.
// Run from the folder with config.xml and data\. Usage: bench_game_resize [storms]
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

#include "app/ConfigStore.h"
#include "game/EnterGameDlg.h"

namespace {

// Returns the number of threads in this process. A thread snapshot covers the whole system,
// whatever process id is passed, so the loop has to compare each entry's owner.
int ThreadsOfThisProcess() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    // Thread32First fails when dwSize is not set, and the count would then be 0.
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    ::CloseHandle(snapshot);
    return count;
}

// Empties the message queue without blocking, so posted work such as painting is done before the
// next step starts.
void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    // An argument of 0, or one that is not a number, skips the storms; the two best-of-200 parts
    // run regardless.
    const int storms = argc > 1 ? std::atoi(argv[1]) : 5;
    CConfigStore::Instance().Load();

    CEnterGameDlg dlg;
    dlg.SetStartPage("about:blank");
    if (!dlg.Create()) {
        std::printf("the game window could not be created\n");
        return 1;
    }
    dlg.ShowWindow(SW_SHOWNORMAL);
    Pump();
    const bool playingBefore = dlg.Picture().IsPlaying();
    // Taken after the window is shown and its messages are handled, so threads started by then
    // belong to the baseline.
    const int threadsBefore = ThreadsOfThisProcess();

    LARGE_INTEGER start, end;
    // Starts above any real time, so the first pass replaces it; the minimum leaves out passes
    // disturbed by other work.
    double single = 1e9;
    for (int i = 0; i < 200; ++i) {
        ::QueryPerformanceCounter(&start);
        // SendMessage returns only when the handler is done, so the interval covers the whole
        // pass. The width alternates between 900 and 901, so no two passes in a row get the same
        // size.
        dlg.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(900 + i % 2, 700));
        ::QueryPerformanceCounter(&end);
        double ms = Milliseconds(start, end);
        if (ms < single) single = ms;
    }
    std::printf("one layout pass (WM_SIZE), best of 200: %.3f ms\n", single);

    // The share of the window system: the same eleven moves, without reading any key.
    HWND children[11];
    RECT places[11];
    int count = 0;
    for (HWND child = ::GetWindow(dlg, GW_CHILD); child && count < 11;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        // The title and the picture take no place in the arrays, so count covers only the other
        // children.
        if (child == dlg.Title().m_hWnd || child == dlg.Picture().m_hWnd) continue;
        // GetWindowRect gives screen coordinates, but MoveWindow wants a child's position in its
        // parent's client area; the rectangle is converted as two points.
        children[count] = child;
        ::GetWindowRect(child, &places[count]);
        ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&places[count]), 2);
        ++count;
    }
    double moves = 1e9;
    for (int i = 0; i < 200; ++i) {
        ::QueryPerformanceCounter(&start);
        // Shifting left by 0 or 1 pixel makes every call a real move.
        for (int c = 0; c < count; ++c)
            ::MoveWindow(children[c], places[c].left + i % 2, places[c].top,
                         places[c].right - places[c].left, places[c].bottom - places[c].top, TRUE);
        ::QueryPerformanceCounter(&end);
        double ms = Milliseconds(start, end);
        if (ms < moves) moves = ms;
    }
    std::printf("the same %d moves alone, best of 200: %.3f ms\n", count, moves);

    for (int s = 0; s < storms; ++s) {
        ::QueryPerformanceCounter(&start);
        // Widths run through 600 to 999 and heights through 400 to 699, each wrapping on its own:
        // i = 450 gives 650 x 550. The clock stops before Pump, so messages still queued are not
        // timed.
        for (int i = 0; i < 500; ++i)
            dlg.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(600 + i % 400, 400 + i % 300));
        ::QueryPerformanceCounter(&end);
        Pump();
        std::printf("resize storm of 500 WM_SIZE: %.1f ms\n", Milliseconds(start, end));
    }

    const int threadsAfter = ThreadsOfThisProcess();
    std::printf("animation playing before %d after %d; threads before %d after %d\n",
                playingBefore ? 1 : 0, dlg.Picture().IsPlaying() ? 1 : 0, threadsBefore,
                threadsAfter);
    dlg.DestroyWindow();
    // Exit code 2 means the thread count changed during the resizing; 1 means the window was never
    // created.
    return threadsAfter == threadsBefore ? 0 : 2;
}
