/*
 * Turns a fatal fault into a dump, a log line and a marker file, then terminates the process.
 * InstallCrashHandler fills g_setup and registers the exception filter, the terminate handler and
 * the SIGABRT handler. All three lead to HandleCrash, which runs CrashWork on a new thread and
 * waits for it within a limit. g_crashing admits one report per process, and g_workThread
 * recognises a fault in the reporting itself. ReportPreviousCrash logs and deletes the marker in a
 * later run.
 */
#include "diag/CrashReport.h"

#include <windows.h>
#include <dbghelp.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "diag/Internal.h"
#include "diag/Log.h"
#include "winlib/Handles.h"
#include "winlib/Platform.h"

namespace diag {

namespace {

// The system's debug-help library is loaded when a crash needs it: nothing new is imported and
// a normal start does not pay for it.
using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

// The crash work runs on a fresh thread (a full stack even after a stack overflow); the
// crashing thread waits this long for it.
const DWORD kCrashWorkLimitMs = 60000;

const wchar_t kMarkerName[] = L"previous-run-crashed.txt";

// Fixed when the handler is installed, read when a crash happens.
struct CrashSetup {
    DWORD interfaceThread = 0;
    DWORD workLimitMs = kCrashWorkLimitMs;
    // Empty without a data folder; CrashWork then skips the dump and the marker but still logs.
    std::wstring folder;  // ...\crashes
    std::string stem;     // the program's name, UTF-8
};
// Null until InstallCrashHandler runs, which makes HandleCrash skip the report. Never freed, so a
// crash late in shutdown can still read it.
CrashSetup* g_setup = nullptr;
volatile LONG g_crashing = 0;
volatile DWORD g_workThread = 0;

// Lies on the crashing thread's stack. That thread stays in HandleCrash until the process ends, so
// the worker may use it by pointer.
struct CrashJob {
    EXCEPTION_POINTERS* pointers;
    DWORD threadId;
};

std::wstring Widen(const std::string& utf8) {
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // Empty input and a failed conversion both give size 0 and an empty result.
    std::wstring out(size > 0 ? size : 0, L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0],
                              size);
    return out;
}

// Runs before the new dump is written, so that dump is never among the candidates. Names are
// collected first and deleted once the search is closed.
void RemoveOldDumps(const std::wstring& folder) {
    std::vector<DumpFile> dumps;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((folder + L"\\*.dmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // The two halves become one number that grows with time: high 1 and low 5 give 4294967301.
        const uint64_t time = (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                              found.ftLastWriteTime.dwLowDateTime;
        dumps.push_back({detail::ToUtf8(std::wstring(found.cFileName)), time});
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    for (const std::string& name : DumpsToRemove(dumps))
        ::DeleteFileW((folder + L"\\" + Widen(name)).c_str());
}

// True only for a complete dump. After a failed write the file is deleted, and CrashWork leaves
// the dump's name out of the report.
bool WriteDump(const std::wstring& path, const CrashJob& job) {
    wchar_t system[MAX_PATH] = L"";
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    // By full path: never a dbghelp.dll that lies in the current directory.
    winlib::Module dbghelp(::LoadLibraryW((std::wstring(system) + L"\\dbghelp.dll").c_str()));
    if (!dbghelp) return false;
    const auto writeDump = reinterpret_cast<MiniDumpWriteDumpFn>(
        reinterpret_cast<void*>(::GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    if (!writeDump) return false;
    winlib::KernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    MINIDUMP_EXCEPTION_INFORMATION exception{};
    exception.ThreadId = job.threadId;
    exception.ExceptionPointers = job.pointers;
    exception.ClientPointers = FALSE;
    const bool written = writeDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file,
                                   MiniDumpNormal, &exception, nullptr, nullptr) != FALSE;
    // Opened without sharing, the file could not be deleted below while this handle is open.
    file.Reset();
    if (!written) ::DeleteFileW(path.c_str());
    return written;
}

CrashFacts FactsOf(const CrashJob& job) {
    CrashFacts facts;
    const EXCEPTION_RECORD* record = job.pointers->ExceptionRecord;
    facts.code = record->ExceptionCode;
    facts.address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
    facts.threadId = job.threadId;
    facts.interfaceThread = job.threadId == g_setup->interfaceThread;
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        facts.accessKnown = true;
        facts.accessKind = static_cast<int>(record->ExceptionInformation[0]);
        facts.accessAddress = record->ExceptionInformation[1];
    }
    // Looks the module up by an address inside it and takes no reference, so nothing is released.
    // An address outside every module, as after a jump through a bad pointer, leaves the module
    // fields untouched.
    HMODULE module = nullptr;
    if (::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(record->ExceptionAddress), &module) &&
        module) {
        wchar_t path[MAX_PATH * 2] = L"";
        const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH * 2);
        // A length equal to the buffer size means a cut-off path; the name then stays empty.
        std::wstring name(path, length < MAX_PATH * 2 ? length : 0);
        const size_t slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos) name.erase(0, slash + 1);
        facts.module = detail::ToUtf8(name);
        // A module handle is its load address, so the offset does not depend on where it was
        // loaded: 0x401234 in a module at 0x400000 gives 0x1234.
        facts.moduleOffset = facts.address - reinterpret_cast<uintptr_t>(module);
    }
    return facts;
}

void WriteMarker(const std::wstring& folder, const std::string& text) {
    winlib::KernelHandle file(::CreateFileW((folder + L"\\" + kMarkerName).c_str(), GENERIC_WRITE,
                                            0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
    if (!file) return;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The dump first: it needs the least of what the crash may have spoiled (no heap of ours).
DWORD WINAPI CrashWork(void* param) {
    // Set before any other work, so that the handlers end the process on a fault in the lines
    // below. Otherwise the worker would find g_crashing set and sleep until the limit.
    g_workThread = ::GetCurrentThreadId();
    const CrashJob& job = *static_cast<CrashJob*>(param);
    const std::wstring& folder = g_setup->folder;
    const LocalTime now = detail::Now();
    std::string dumpName;
    if (!folder.empty() && detail::MakeDataSubfolder(folder)) {
        RemoveOldDumps(folder);
        dumpName = DumpFileName(g_setup->stem, now, ::GetCurrentProcessId());
        if (!WriteDump(folder + L"\\" + Widen(dumpName), job)) dumpName.clear();
    }
    CrashFacts facts = FactsOf(job);
    facts.dump = dumpName;
    const std::string text = DescribeCrash(facts);
    detail::LogFromCrash(text);
    if (!folder.empty()) {
        char when[32];
        std::snprintf(when, sizeof(when), "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month,
                      now.day, now.hour, now.minute, now.second);
        WriteMarker(folder, std::string("at ") + when + ": " + text);
    }
    return 0;
}

[[noreturn]] void HandleCrash(EXCEPTION_POINTERS* pointers) {
    CrashJob job{pointers, ::GetCurrentThreadId()};
    if (g_setup) {
        HANDLE worker = ::CreateThread(nullptr, 0, &CrashWork, &job, 0, nullptr);
        if (worker) {
            ::WaitForSingleObject(worker, g_setup->workLimitMs);
            ::CloseHandle(worker);
        } else {
            // No thread could be had: the report runs on whatever stack the crashing thread has
            // left.
            CrashWork(&job);
        }
    }
    ::TerminateProcess(::GetCurrentProcess(), kCrashExitStatus);
    for (;;) ::Sleep(INFINITE);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
    // The crash work itself failed: nothing more can be done.
    if (::GetCurrentThreadId() == g_workThread)
        ::TerminateProcess(::GetCurrentProcess(), kCrashExitStatus);
    // A second thread crashing meanwhile waits for the first one's report to end the process.
    if (::InterlockedExchange(&g_crashing, 1) != 0) {
        for (;;) ::Sleep(INFINITE);
    }
    HandleCrash(pointers);
}

// An uncaught C++ exception and abort() reach no exception filter: report them as an
// exception of their own, from here.
[[noreturn]] void FatalWithoutException() {
    if (::GetCurrentThreadId() == g_workThread)
        ::TerminateProcess(::GetCurrentProcess(), kCrashExitStatus);
    if (::InterlockedExchange(&g_crashing, 1) != 0) {
        for (;;) ::Sleep(INFINITE);
    }
    CONTEXT context{};
    ::RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = kFatalAppExit;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    // There is no faulting instruction, so the return address serves as the crash address from
    // which FactsOf finds the module.
    record.ExceptionAddress = __builtin_return_address(0);
    // Locals are enough, as HandleCrash never returns and this frame outlives the report.
    EXCEPTION_POINTERS pointers{&record, &context};
    HandleCrash(&pointers);
}

void OnTerminate() {
    FatalWithoutException();
}

void OnAbortSignal(int) {
    FatalWithoutException();
}

}  // namespace

// On the first call the setup is filled before any handler is registered, so none can see it half
// done.
void InstallCrashHandler() {
    if (!g_setup) g_setup = new CrashSetup();
    g_setup->interfaceThread = ::GetCurrentThreadId();
    // Wine's debug-help library reads the process's Linux libraries too; a dump that takes a
    // second on Windows took over a minute there on a busy machine. Decided now, not while
    // crashing.
    if (winlib::IsWine()) g_setup->workLimitMs = 5 * kCrashWorkLimitMs;
    const std::wstring data = detail::DataFolder();
    g_setup->folder = data.empty() ? std::wstring() : data + L"\\crashes";
    g_setup->stem = detail::ToUtf8(detail::ProgramStem());
    ::SetUnhandledExceptionFilter(&OnUnhandledException);
    std::set_terminate(&OnTerminate);
    std::signal(SIGABRT, &OnAbortSignal);
}

// Needs the log to be open: LogUtf8 drops the line otherwise, and the marker is deleted all the
// same. A missing marker is the normal case and ends at the failed open.
void ReportPreviousCrash() {
    const std::wstring data = detail::DataFolder();
    if (data.empty()) return;
    const std::wstring marker = data + L"\\crashes\\" + kMarkerName;
    winlib::KernelHandle file(::CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    char text[2048];
    DWORD read = 0;
    // A failed read still reports the crash, without its details. The text is taken by count, at
    // most 2048 bytes, as the buffer has no terminator.
    if (!::ReadFile(file, text, sizeof(text), &read, nullptr)) read = 0;
    file.Reset();
    ::DeleteFileW(marker.c_str());
    detail::LogUtf8(Level::Error, "crash", "the previous run crashed " + std::string(text, read));
}

}  // namespace diag
