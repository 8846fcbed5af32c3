// Start-up time: from process creation to the first visible top-level window, for the
// launcher and for the floor program, side by side in one run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Search {
    DWORD processId;
    bool found;
};

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->processId && ::IsWindowVisible(hwnd)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

// Milliseconds until the program shows a window, or -1 if it does not within 30 s.
double TimeToWindow(const std::string& exe, const std::string& folder) {
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::string commandLine = "\"" + exe + "\"";
    LARGE_INTEGER frequency, start, now;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    if (!::CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &si, &pi))
        return -1;
    double elapsed = -1;
    for (int i = 0; i < 30000; ++i) {
        Search search{pi.dwProcessId, false};
        ::EnumWindows(&FindVisible, reinterpret_cast<LPARAM>(&search));
        ::QueryPerformanceCounter(&now);
        if (search.found) {
            elapsed = 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
                      static_cast<double>(frequency.QuadPart);
            break;
        }
        ::Sleep(1);
    }
    ::TerminateProcess(pi.hProcess, 0);
    ::WaitForSingleObject(pi.hProcess, 5000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return elapsed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: startup_bench LAUNCHER.EXE FLOOR.EXE [RUNS]\n");
        return 2;
    }
    std::string launcher = argv[1];
    std::string floor = argv[2];
    int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    std::vector<double> launcherTimes, floorTimes;
    // Alternate the two so that both see the same state of the system.
    for (int i = 0; i < runs; ++i) {
        floorTimes.push_back(TimeToWindow(floor, FolderOf(floor)));
        launcherTimes.push_back(TimeToWindow(launcher, FolderOf(launcher)));
    }
    double l = Median(launcherTimes), f = Median(floorTimes);
    std::printf("start-up to first visible window, median of %d runs\n", runs);
    std::printf("  launcher: %.1f ms\n  floor:    %.1f ms\n  ratio:    %.2f\n", l, f,
                f > 0 ? l / f : 0.0);
    std::printf("launcher size: %lld bytes\n", FileSize(launcher));
    return 0;
}
