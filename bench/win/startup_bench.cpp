// Start-up time of the launcher against two floor programs, measured from outside in one run.
//
//   startup_bench compare RUNS URL LAUNCHER.EXE FLOOR_WINDOW.EXE FLOOR_BROWSER.EXE
//   startup_bench profile PROFILE_PROGRAM.EXE PROFILE_FILE [URL]
//
// compare: the three programs start in turn, the order rotating from run to run so that all
// see the same state of the system. Two points are timed from process creation: the first
// visible top-level window, and the end point "the player sees the login frame and the page is
// on its way": a visible top-level window that carries the browser's first-navigation mark
// (set at the first top-level BeforeNavigate2; the window-only floor has no end point). Each
// program starts in its own folder; the browser floor gets URL. Prints key=value lines with
// the medians and every sample.
//
// profile: one run of a launcher (or, given URL, the browser floor) built with
// LAUNCHER_STARTUP_PROFILE=ON; prints its start-up marks as milliseconds from process creation.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kNavigationBegunProperty[] = "SimpleBrowser.NavigationBegun";
const DWORD kSettleMs = 300;

struct Search {
    DWORD processId;
    bool visible;
    bool marked;
};

BOOL CALLBACK Inspect(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner != search->processId || !::IsWindowVisible(hwnd)) return TRUE;
    search->visible = true;
    if (::GetPropA(hwnd, kNavigationBegunProperty)) search->marked = true;
    return TRUE;
}

struct Timing {
    double firstWindow = -1;  // ms from process creation
    double endPoint = -1;
};

double Since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Starts `exe` in its own folder; `start` is taken right before the process is created.
bool Start(const std::string& exe, const std::string& arguments, PROCESS_INFORMATION& pi,
           LARGE_INTEGER& start) {
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    std::string commandLine = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
    const std::string folder = FolderOf(exe);
    ::QueryPerformanceCounter(&start);
    return ::CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                            folder.c_str(), &si, &pi) != FALSE;
}

// Ends the program and lets the system finish with its windows, which the window system
// tears down after the process is gone: the next program must not pay for them.
void End(PROCESS_INFORMATION& pi) {
    ::TerminateProcess(pi.hProcess, 0);
    ::WaitForSingleObject(pi.hProcess, 5000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ::Sleep(kSettleMs);
}

// Watches until both points are reached (or only the first window, when the program has no
// end point), for at most 30 s.
Timing Measure(const std::string& exe, const std::string& arguments, bool hasEndPoint) {
    Timing timing;
    PROCESS_INFORMATION pi{};
    LARGE_INTEGER start;
    if (!Start(exe, arguments, pi, start)) return timing;
    while (Since(start) < 30000) {
        Search search{pi.dwProcessId, false, false};
        ::EnumWindows(&Inspect, reinterpret_cast<LPARAM>(&search));
        const double now = Since(start);
        if (search.visible && timing.firstWindow < 0) timing.firstWindow = now;
        if (search.marked && timing.endPoint < 0) timing.endPoint = now;
        if (timing.firstWindow >= 0 && (!hasEndPoint || timing.endPoint >= 0)) break;
        if (::WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
    }
    End(pi);
    return timing;
}

double Median(std::vector<double> values) {
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Print(const char* key, const std::vector<double>& samples) {
    std::printf("%s_ms=%.1f\n", key, Median(samples));
    std::printf("%s_samples=", key);
    for (size_t i = 0; i < samples.size(); ++i) std::printf("%s%.1f", i ? " " : "", samples[i]);
    std::printf("\n");
}

int Compare(int runs, const std::string& url, const std::string& launcher,
            const std::string& floorWindow, const std::string& floorBrowser) {
    struct Program {
        const char* name;
        std::string exe;
        std::string arguments;
        bool hasEndPoint;
        std::vector<double> firstWindow, endPoint;
    };
    std::vector<Program> programs = {
        {"launcher", launcher, "", true, {}, {}},
        {"floor_browser", floorBrowser, "\"" + url + "\"", true, {}, {}},
        {"floor_window", floorWindow, "", false, {}, {}}};
    for (int run = 0; run < runs; ++run) {
        for (size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[(k + static_cast<size_t>(run)) % programs.size()];
            const Timing t = Measure(p.exe, p.arguments, p.hasEndPoint);
            p.firstWindow.push_back(t.firstWindow);
            if (p.hasEndPoint) p.endPoint.push_back(t.endPoint);
        }
    }
    std::printf("startup.runs=%d\n", runs);
    for (const Program& p : programs) {
        Print(("startup.first_window." + std::string(p.name)).c_str(), p.firstWindow);
        if (p.hasEndPoint) Print(("startup.end_point." + std::string(p.name)).c_str(), p.endPoint);
    }
    return 0;
}

// The marks the profile build wrote, as milliseconds from process creation.
int Profile(const std::string& exe, const std::string& profileFile, const std::string& arguments) {
    ::DeleteFileA(profileFile.c_str());
    ::SetEnvironmentVariableA("LAUNCHER_STARTUP_PROFILE", profileFile.c_str());
    PROCESS_INFORMATION pi{};
    LARGE_INTEGER start;
    if (!Start(exe, arguments, pi, start)) return 1;
    // The last mark comes when the frame has been shown.
    for (int i = 0; i < 300; ++i) {
        ::Sleep(100);
        FILE* f = std::fopen(profileFile.c_str(), "rb");
        if (!f) continue;
        char text[65536];
        const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
        std::fclose(f);
        text[n] = '\0';
        if (std::strstr(text, "frame shown")) break;
    }
    ::Sleep(200);
    End(pi);
    ::SetEnvironmentVariableA("LAUNCHER_STARTUP_PROFILE", nullptr);
    FILE* f = std::fopen(profileFile.c_str(), "rb");
    if (!f) return 1;
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    char line[512];
    int n = 0;
    while (std::fgets(line, sizeof(line), f)) {
        char* rest = nullptr;
        const long long counter = std::strtoll(line, &rest, 10);
        if (!rest || *rest != ' ') continue;
        std::string step(rest + 1);
        while (!step.empty() && (step.back() == '\n' || step.back() == '\r')) step.pop_back();
        const double ms = 1000.0 * static_cast<double>(counter - start.QuadPart) /
                          static_cast<double>(frequency.QuadPart);
        std::printf("profile.%02d=%.2f %s\n", n++, ms, step.c_str());
    }
    std::fclose(f);
    return n > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "compare" && argc == 7)
        return Compare(std::max(1, std::atoi(argv[2])), argv[3], argv[4], argv[5], argv[6]);
    if (mode == "profile" && (argc == 4 || argc == 5))
        return Profile(argv[2], argv[3], argc == 5 ? "\"" + std::string(argv[4]) + "\"" : "");
    std::printf(
        "usage: startup_bench compare RUNS URL LAUNCHER.EXE FLOOR_WINDOW.EXE FLOOR_BROWSER.EXE\n"
        "       startup_bench profile PROFILE_PROGRAM.EXE PROFILE_FILE [URL]\n");
    return 2;
}
