#include "winlib/StartupProfile.h"

#if defined(LAUNCHER_STARTUP_PROFILE)
#include <windows.h>

#include <cstring>

#include "winlib/portable/Format.h"

namespace startup_profile {

void Mark(const char* step) {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    // Opened once and kept: a write per mark is all a mark costs after the first.
    static HANDLE file = [] {
        char path[MAX_PATH * 2];
        const DWORD length =
            ::GetEnvironmentVariableA("LAUNCHER_STARTUP_PROFILE", path, sizeof(path));
        if (length == 0 || length >= sizeof(path)) return INVALID_HANDLE_VALUE;
        return ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    if (file == INVALID_HANDLE_VALUE) return;
    char line[256];
    const size_t length =
        text::Format(line, sizeof(line), "%lld %s\r\n", static_cast<long long>(now.QuadPart), step);
    if (length == 0) return;
    DWORD written = 0;
    ::WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
}

}  // namespace startup_profile
#endif
