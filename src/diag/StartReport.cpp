#include "diag/StartReport.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "Version.h"
#include "diag/CrashReport.h"
#include "diag/Internal.h"
#include "diag/Log.h"
#include "diag/PlayerFolders.h"
#include "winlib/portable/Format.h"

namespace diag {

namespace {

// The system's own version: RtlGetVersion does not depend on the manifest's supported-OS list
// as GetVersionEx does. Looked up at run time, so nothing new is imported.
std::string WindowsVersion() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) return "Windows (version unknown)";
    char text[96];
    text::Format(text, sizeof(text), "Windows %lu.%lu build %lu", info.dwMajorVersion,
                 info.dwMinorVersion, info.dwBuildNumber);
    std::string out = text;
    if (info.szCSDVersion[0]) out += " " + detail::ToUtf8(std::wstring(info.szCSDVersion));
    return out;
}

std::string Bitness() {
#if defined(__x86_64__) || defined(_M_X64)
    return "64-bit";
#else
    // A 32-bit build has to ask: running under WOW64 means the system is 64-bit although this
    // process is not. If the call fails the answer is "32-bit".
    BOOL wow64 = FALSE;
    if (::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64) return "64-bit";
    return "32-bit";
#endif
}

std::string UiLanguage() {
    const LANGID language = ::GetUserDefaultUILanguage();
    const LCID locale = MAKELCID(language, SORT_DEFAULT);
    wchar_t name[16] = L"", country[16] = L"";
    ::GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, name, 16);
    ::GetLocaleInfoW(locale, LOCALE_SISO3166CTRYNAME, country, 16);
    char code[16];
    text::Format(code, sizeof(code), "0x%04X", language);
    std::string out = detail::ToUtf8(std::wstring(name));
    if (country[0]) out += "-" + detail::ToUtf8(std::wstring(country));
    return out.empty() ? std::string(code) : out + " (" + code + ")";
}

std::string UtcOffset() {
    TIME_ZONE_INFORMATION zone{};
    const DWORD which = ::GetTimeZoneInformation(&zone);
    long bias = zone.Bias;
    if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    const long offset = -bias;
    char text[16];
    text::Format(text, sizeof(text), "UTC%c%02ld:%02ld", offset < 0 ? '-' : '+',
                 std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

std::wstring CurrentDirectory() {
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return std::wstring();
    std::wstring path(size, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(size, &path[0]);
    // The first call counts the terminating null, the second does not: "C:\Games" gives size 9,
    // then length 8. A length of size or more means the directory changed to a longer one in
    // between, and the result is empty.
    path.resize(length < size ? length : 0);
    return path;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH * 2] = L"";
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    // A path that does not fit returns the full buffer size, so it is dropped rather than logged
    // cut short.
    std::wstring folder(path, length < MAX_PATH * 2 ? length : 0);
    const size_t slash = folder.find_last_of(L"\\/");
    folder.resize(slash == std::wstring::npos ? 0 : slash);
    return folder;
}

}  // namespace

void Start() {
    if (!detail::OpenLog()) return;
    ForgetPlayerFolders();
    ReadPlayerFoldersSoon();
    Info("start", "launcher %s (%s build) starts, process %lu", LAUNCHER_VERSION, LAUNCHER_ARCH,
         ::GetCurrentProcessId());
    detail::LogUtf8(Level::Info, "start",
                    WindowsVersion() + " (" + Bitness() + "), ANSI code page " +
                        std::to_string(::GetACP()) + ", UI language " + UiLanguage() +
                        ", local time " + UtcOffset());
    // Folders by their names and without the account's name: a log is passed around.
    detail::LogWithPath(Level::Info, "start", "current directory ", CurrentDirectory());
    detail::LogWithPath(Level::Info, "start", "program folder ", ProgramFolder());
    ReportPreviousCrash();
}

void ReportConfiguration(ConfigFacts facts, const std::string& refusedBytes) {
    if (facts.file == configfile::FileState::Read && facts.parserAvailable && !facts.loaded &&
        facts.line <= 0)
        ReadWithSkinReader(refusedBytes, facts);
    for (const ReportLine& line : DescribeConfig(facts)) {
        // The parser's reason and the key names are ANSI text like every message.
        detail::LogUtf8(line.level, "config",
                        detail::AnsiToUtf8(line.text.data(), line.text.size()));
    }
}

}  // namespace diag
