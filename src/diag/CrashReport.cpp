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

// The dump is given up after this long.
const DWORD kDumpLimitMs = 60000;
// The crashing thread waits for the report this much longer than for the dump: the lines and
// the marker around it wait a bounded time for the log, but a slow disk is not bounded.
const DWORD kReportMarginMs = 30000;

const wchar_t kMarkerName[] = L"previous-run-crashed.txt";

// Fixed when the handler is installed, read when a crash happens.
struct CrashSetup {
    DWORD interfaceThread = 0;
    DWORD dumpLimitMs = kDumpLimitMs;
    std::wstring folder;       // ...\crashes
    std::string stem;          // the program's name, UTF-8
    uintptr_t imageStart = 0;  // the launcher's own code lies in [imageStart, imageEnd)
    uintptr_t imageEnd = 0;
    void* firstChanceHandler = nullptr;
    DumpTrouble trouble = DumpTrouble::None;
};
CrashSetup* g_setup = nullptr;
volatile LONG g_crashing = 0;
// The threads of the crash work: a crash of theirs ends the process at once.
volatile DWORD g_workThread = 0;
volatile DWORD g_dumpThread = 0;

// Lies on the crashing thread's stack. That thread stays in HandleCrash until the process ends, so
// the worker may use it by pointer.
struct CrashJob {
    EXCEPTION_POINTERS* pointers;
    DWORD threadId;
};

// What the dump's thread is given and gives back. Not on a stack: a dump given up may still be
// writing after the thread that waited for it is gone.
struct DumpJob {
    const CrashJob* crash = nullptr;
    MiniDumpWriteDumpFn write = nullptr;
    HANDLE file = nullptr;
    bool stall = false;
    BOOL written = FALSE;
    DWORD error = 0;
};
DumpJob g_dumpJob;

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

void RemoveOldDumps(const std::wstring& folder) {
    std::vector<DumpFile> dumps;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((folder + L"\\*.dmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const uint64_t time = (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                              found.ftLastWriteTime.dwLowDateTime;
        const uint64_t size =
            (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        dumps.push_back({detail::ToUtf8(std::wstring(found.cFileName)), time, size});
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    for (const std::string& name : DumpsToRemove(dumps))
        ::DeleteFileW((folder + L"\\" + Widen(name)).c_str());
}

// Only tests make a dump stall: it never returns from the writer's first call back.
BOOL CALLBACK StallingCallback(void*, PMINIDUMP_CALLBACK_INPUT, PMINIDUMP_CALLBACK_OUTPUT) {
    for (;;) ::Sleep(INFINITE);
}

DWORD WINAPI DumpWork(void*) {
    g_dumpThread = ::GetCurrentThreadId();
    DumpJob& job = g_dumpJob;
    MINIDUMP_EXCEPTION_INFORMATION exception{};
    exception.ThreadId = job.crash->threadId;
    exception.ExceptionPointers = job.crash->pointers;
    exception.ClientPointers = FALSE;
    MINIDUMP_CALLBACK_INFORMATION stall{&StallingCallback, nullptr};
    job.written = job.write(::GetCurrentProcess(), ::GetCurrentProcessId(), job.file,
                            MiniDumpNormal, &exception, nullptr, job.stall ? &stall : nullptr);
    // The writer's error is a result code.
    job.error = ::GetLastError();
    return 0;
}

bool DeleteOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof(disposition)) != FALSE;
}

// Writes the dump on a thread of its own and waits for it no longer than the limit. Until it
// is known to be whole, the file is one the system deletes when the process ends, however it
// ends; and it may be deleted while the writer still holds it.
DumpResult WriteDump(const std::wstring& folder, const std::string& name, const CrashJob& crash) {
    DumpResult dump;
    dump.kind = DumpResult::Failed;
    dump.file = name;
    const std::wstring path = folder + L"\\" + Widen(name);
    // Only tests ask for a file that takes no bytes, as a full disk takes none.
    const DWORD access =
        g_setup->trouble == DumpTrouble::Unwritable ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE file = ::CreateFileW(path.c_str(), access | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        dump.error = SystemError(::GetLastError());
        return dump;
    }
    DeleteOnClose(file, true);
    const auto giveUp = [&](DumpResult::Kind kind) {
        dump.kind = kind;
        ::CloseHandle(file);
        ::DeleteFileW(path.c_str());  // where the file could not be marked
        return dump;
    };

    wchar_t system[MAX_PATH] = L"";
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        dump.error = SystemError(::GetLastError());
        return giveUp(DumpResult::Failed);
    }
    // By full path: never a dbghelp.dll that lies in the current directory. Never unloaded: a
    // dump given up may still be running in it.
    HMODULE dbghelp = ::LoadLibraryW((std::wstring(system) + L"\\dbghelp.dll").c_str());
    if (!dbghelp) {
        dump.error = "dbghelp.dll: " + SystemError(::GetLastError());
        return giveUp(DumpResult::Failed);
    }
    g_dumpJob.write = reinterpret_cast<MiniDumpWriteDumpFn>(
        reinterpret_cast<void*>(::GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    if (!g_dumpJob.write) {
        dump.error = "dbghelp.dll: " + SystemError(::GetLastError());
        return giveUp(DumpResult::Failed);
    }
    g_dumpJob.crash = &crash;
    g_dumpJob.file = file;
    g_dumpJob.stall = g_setup->trouble == DumpTrouble::Stall;

    HANDLE writer = ::CreateThread(nullptr, 0, &DumpWork, nullptr, 0, nullptr);
    if (writer) {
        const DWORD waited = ::WaitForSingleObject(writer, g_setup->dumpLimitMs);
        ::CloseHandle(writer);
        if (waited != WAIT_OBJECT_0) {
            // The writer keeps its handle: the file goes now, or with the process.
            dump.kind = DumpResult::TimedOut;
            dump.limitSeconds = g_setup->dumpLimitMs / 1000;
            ::DeleteFileW(path.c_str());
            return dump;
        }
    } else {
        DumpWork(nullptr);  // no thread to be had: write here, without a limit
    }

    if (!g_dumpJob.written) {
        dump.error = ResultCode(static_cast<long>(g_dumpJob.error));
        return giveUp(DumpResult::Failed);
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart <= 0) return giveUp(DumpResult::Empty);
    if (!DeleteOnClose(file, false)) {
        dump.error = SystemError(::GetLastError());
        return giveUp(DumpResult::Failed);
    }
    ::CloseHandle(file);
    dump.kind = DumpResult::Written;
    dump.bytes = static_cast<uint64_t>(size.QuadPart);
    return dump;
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

// The line and the marker first: they must be there whatever becomes of the dump. With the
// log off, a crash leaves nothing either.
DWORD WINAPI CrashWork(void* param) {
    g_workThread = ::GetCurrentThreadId();
    if (detail::LogIsOff()) return 0;
    const CrashJob& job = *static_cast<CrashJob*>(param);
    const std::wstring& folder = g_setup->folder;
    const LocalTime now = detail::Now();
    const CrashFacts facts = FactsOf(job);
    DumpResult dump;
    if (!folder.empty() && detail::MakeDataSubfolder(folder)) {
        RemoveOldDumps(folder);
        dump.kind = DumpResult::Pending;
        dump.file = DumpFileName(g_setup->stem, now, ::GetCurrentProcessId());
    }
    detail::LogFromCrash(CrashLine(facts, dump));
    if (dump.kind == DumpResult::NoFolder) return 0;
    WriteMarker(folder, MarkerText(now, facts, dump));
    dump = WriteDump(folder, dump.file, job);
    WriteMarker(folder, MarkerText(now, facts, dump));
    detail::LogFromCrash(DumpLine(dump));
    return 0;
}

[[noreturn]] void HandleCrash(EXCEPTION_POINTERS* pointers) {
    CrashJob job{pointers, ::GetCurrentThreadId()};
    if (g_setup) {
        HANDLE worker = ::CreateThread(nullptr, 0, &CrashWork, &job, 0, nullptr);
        if (worker) {
            ::WaitForSingleObject(worker, g_setup->dumpLimitMs + kReportMarginMs);
            ::CloseHandle(worker);
        } else {
            CrashWork(&job);
        }
    }
    ::TerminateProcess(::GetCurrentProcess(), kCrashExitStatus);
    for (;;) ::Sleep(INFINITE);
}

// The crash work itself failed: nothing more can be done. A second thread crashing meanwhile
// waits for the first one's report to end the process.
void EnterCrash() {
    const DWORD self = ::GetCurrentThreadId();
    if (self == g_workThread || self == g_dumpThread)
        ::TerminateProcess(::GetCurrentProcess(), kCrashExitStatus);
    if (::InterlockedExchange(&g_crashing, 1) != 0) {
        for (;;) ::Sleep(INFINITE);
    }
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
    EnterCrash();
    HandleCrash(pointers);
}

// Sees every exception before any handler does. The launcher's own code never handles a fault
// of the processor, so one raised there is a crash, even where a handler of the system's would
// swallow it (around a window callback, a COM call, an image decoder's read). Faults in system
// code are left to the system: some of its functions take their own (lstrcpyA of a bad
// pointer returns null).
LONG WINAPI OnFirstChance(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    const uintptr_t at = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
    if (!g_setup || !IsFatalException(record->ExceptionCode) || at < g_setup->imageStart ||
        at >= g_setup->imageEnd)
        return EXCEPTION_CONTINUE_SEARCH;
    EnterCrash();
    HandleCrash(pointers);
}

// An uncaught C++ exception and abort() reach no exception filter: report them as an
// exception of their own, from here.
[[noreturn]] void FatalWithoutException() {
    EnterCrash();
    CONTEXT context{};
    ::RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = kFatalAppExit;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = __builtin_return_address(0);
    EXCEPTION_POINTERS pointers{&record, &context};
    HandleCrash(&pointers);
}

void OnTerminate() {
    FatalWithoutException();
}

void OnAbortSignal(int) {
    FatalWithoutException();
}

// Where the system offers it (64-bit Windows and WOW64), an exception that leaves a window
// callback goes on to the unhandled exception filter instead of being swallowed at the
// callback's edge.
void LetCallbackExceptionsThrough() {
    using GetPolicyFn = BOOL(WINAPI*)(LPDWORD);
    using SetPolicyFn = BOOL(WINAPI*)(DWORD);
    const DWORD kCallbackFilterEnabled = 0x1;  // PROCESS_CALLBACK_FILTER_ENABLED
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return;
    const auto getPolicy = reinterpret_cast<GetPolicyFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "GetProcessUserModeExceptionPolicy")));
    const auto setPolicy = reinterpret_cast<SetPolicyFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessUserModeExceptionPolicy")));
    DWORD flags = 0;
    if (getPolicy && setPolicy && getPolicy(&flags)) setPolicy(flags & ~kCallbackFilterEnabled);
}

void FindOwnImage(CrashSetup& setup) {
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&FindOwnImage), &self) ||
        !self)
        return;
    const auto* base = reinterpret_cast<const BYTE*>(self);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    setup.imageStart = reinterpret_cast<uintptr_t>(base);
    setup.imageEnd = setup.imageStart + nt->OptionalHeader.SizeOfImage;
}

}  // namespace

void InstallCrashHandler() {
    if (!g_setup) g_setup = new CrashSetup();
    g_setup->interfaceThread = ::GetCurrentThreadId();
    // Wine's debug-help library reads the process's Linux libraries too; a dump that takes a
    // second on Windows took over a minute there on a busy machine. Decided now, not while
    // crashing.
    if (winlib::IsWine()) g_setup->dumpLimitMs = 5 * kDumpLimitMs;
    const std::wstring data = detail::DataFolder();
    g_setup->folder = data.empty() ? std::wstring() : data + L"\\crashes";
    g_setup->stem = detail::ToUtf8(detail::ProgramStem());
    FindOwnImage(*g_setup);
    ::SetUnhandledExceptionFilter(&OnUnhandledException);
    LetCallbackExceptionsThrough();
    // On Windows too: the policy covers window callbacks only, and not where the system lacks
    // it; handlers of the system's around COM calls and decoders swallow faults as well. First
    // in line, so that no other handler takes a crash of ours for its own.
    if (!g_setup->firstChanceHandler)
        g_setup->firstChanceHandler = ::AddVectoredExceptionHandler(1, &OnFirstChance);
    std::set_terminate(&OnTerminate);
    std::signal(SIGABRT, &OnAbortSignal);
}

void SetDumpTroubleForTests(DumpTrouble trouble, unsigned limitSeconds) {
    if (!g_setup) return;
    g_setup->trouble = trouble;
    g_setup->dumpLimitMs = limitSeconds * 1000;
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
