// Crash reports: child copies of this program install the launcher's handler and crash on
// purpose, on the interface thread, on a worker thread started as the animated picture starts
// its own, and inside window callbacks; the test reads the dump, the exit status, the log, the
// marker and the next start's line.
#include <windows.h>
#include <dbghelp.h>
#include <gdiplus.h>
#include <process.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "WorkingFolder.h"
#include "diag/CrashReport.h"
#include "diag/Log.h"

namespace {

// ---- The child: what runs when this program is started with --crash-child=MODE.

volatile uintptr_t g_nowhere = 0;

// Leaves the two ids that the parent later compares with the dump. Each crash body calls it before
// crashing, because nothing after the crash runs, and the file is closed here so that its text is
// written out before the process dies. The format has to stay the one `Ids()` scans.
void WriteIds(DWORD worker) {
    wchar_t folder[MAX_PATH] = L"";
    ::GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    FILE* file = _wfopen((std::wstring(folder) + L"\\ids.txt").c_str(), L"w");
    if (!file) return;
    std::fprintf(file, "%lu %lu\n", static_cast<unsigned long>(::GetCurrentProcessId()),
                 static_cast<unsigned long>(worker));
    std::fclose(file);
}

DWORD g_mainThread = 0;

// The trap is an invalid instruction on x86, so the system raises 0xC000001D on this thread; no
// C++ runtime code takes part.
unsigned __stdcall TrapOnWorker(void*) {
    WriteIds(::GetCurrentThreadId());
    __builtin_trap();
}

// The exception leaves the thread function with no handler above it. Which code the report then
// carries depends on the build, as the test for this mode shows.
unsigned __stdcall ThrowOnWorker(void*) {
    WriteIds(::GetCurrentThreadId());
    throw std::runtime_error("nobody catches this");
}

unsigned __stdcall TerminateOnWorker(void*) {
    WriteIds(::GetCurrentThreadId());
    std::terminate();
}

unsigned __stdcall AbortOnWorker(void*) {
    WriteIds(::GetCurrentThreadId());
    std::abort();
}

// A fault inside system code that nobody handles: it reaches the unhandled exception filter.
unsigned __stdcall FaultInSystemOnWorker(void*) {
    WriteIds(::GetCurrentThreadId());
    using StrlenFn = size_t(__cdecl*)(const char*);
    const auto systemStrlen = reinterpret_cast<StrlenFn>(
        reinterpret_cast<void*>(::GetProcAddress(::LoadLibraryW(L"msvcrt.dll"), "strlen")));
    const char* volatile nothing = nullptr;
    return static_cast<unsigned>(systemStrlen(nothing));
}

void WriteChildFile(const wchar_t* name, const std::string& text) {
    wchar_t folder[MAX_PATH] = L"";
    ::GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    FILE* file = _wfopen((std::wstring(folder) + L"\\" + name).c_str(), L"w");
    if (!file) return;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

// A stream whose reads fault, as a picture's stream of ours might: the system's image
// decoder calls it.
class FaultingStream : public IStream {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_ISequentialStream && iid != IID_IStream)
            return E_NOINTERFACE;
        *out = static_cast<IStream*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG*) override {
        return *reinterpret_cast<volatile HRESULT*>(g_nowhere + 16);
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER* position) override {
        if (position) position->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return E_POINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = 4096;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

// What the window does while it is created.
void (*g_onCreate)() = nullptr;

LRESULT CALLBACK ChildWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE && g_onCreate) g_onCreate();
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void FaultInCreate() {
    WriteIds(g_mainThread);
    *reinterpret_cast<volatile int*>(g_nowhere + 8) = 1;
}

void LoadFaultingImageInCreate() {
    WriteIds(g_mainThread);
    FaultingStream stream;
    Gdiplus::GpBitmap* bitmap = nullptr;
    Gdiplus::DllExports::GdipCreateBitmapFromStream(&stream, &bitmap);
    if (bitmap) Gdiplus::DllExports::GdipDisposeImage(bitmap);
}

// Access violations seen by a handler after the launcher's, and what lstrcpyA gave.
volatile LONG g_accessViolations = 0;
LONG WINAPI CountAccessViolations(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
        ::InterlockedIncrement(&g_accessViolations);
    return EXCEPTION_CONTINUE_SEARCH;
}
std::string g_copyResult;

void SystemHandlesItsOwnFaultInCreate() {
    char target[8] = "";
    const char* volatile nothing = nullptr;
    g_copyResult = ::lstrcpyA(target, nothing) ? "a pointer" : "null";
}

// Creates a window whose WM_CREATE runs `onCreate`; false when it could not be made.
bool CreateChildWindow(void (*onCreate)()) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ChildWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"CrashTestWindow";
    if (!::RegisterClassW(&windowClass)) return false;
    g_onCreate = onCreate;
    HWND window =
        ::CreateWindowExW(0, L"CrashTestWindow", L"crash test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                          nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!window) return false;
    ::DestroyWindow(window);
    return true;
}

int RunChild(const std::string& mode) {
    diag::InstallCrashHandler();
    diag::Start();
    // A stalled dump is shown with the level not known yet: the start lines are still held.
    if (mode == "off")
        diag::SetLevel("off");
    else if (mode != "stall")
        diag::SetLevel("");
    diag::Info("child", "%s", mode.c_str());
    g_mainThread = ::GetCurrentThreadId();
    if (mode == "stall") diag::SetDumpTroubleForTests(diag::DumpTrouble::Stall, 2);
    if (mode == "unwritable") diag::SetDumpTroubleForTests(diag::DumpTrouble::Unwritable, 60);
    ULONG_PTR gdiplus = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;
    if (mode == "image") Gdiplus::GdiplusStartup(&gdiplus, &gdiplusInput, nullptr);
    if (mode == "main" || mode == "stall" || mode == "unwritable" || mode == "off") {
        WriteIds(g_mainThread);
        *reinterpret_cast<volatile int*>(g_nowhere + 8) = 1;
    } else if (mode == "create") {
        CreateChildWindow(&FaultInCreate);
    } else if (mode == "image") {
        CreateChildWindow(&LoadFaultingImageInCreate);
    } else if (mode == "handled") {
        ::AddVectoredExceptionHandler(0, &CountAccessViolations);
        const bool created = CreateChildWindow(&SystemHandlesItsOwnFaultInCreate);
        WriteChildFile(L"handled.txt", std::to_string(g_accessViolations) + " " + g_copyResult +
                                           (created ? " created" : " not created"));
        diag::ProcessEnding(0, "the fault was handled");
        return 0;
    } else if (mode == "system") {
        uintptr_t thread =
            ::_beginthreadex(nullptr, 0, &FaultInSystemOnWorker, nullptr, 0, nullptr);
        if (thread) ::WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
    } else if (mode == "worker" || mode == "throw" || mode == "terminate" || mode == "abort") {
        unsigned(__stdcall * body)(void*) = mode == "worker"      ? &TrapOnWorker
                                            : mode == "throw"     ? &ThrowOnWorker
                                            : mode == "terminate" ? &TerminateOnWorker
                                                                  : &AbortOnWorker;
        uintptr_t thread = ::_beginthreadex(nullptr, 0, body, nullptr, 0, nullptr);
        if (thread) ::WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
    } else if (mode == "start") {
        diag::ProcessEnding(0, "a quiet start");
        return 0;
    }
    return 2;  // the crash did not happen
}

// ---- The test.

std::wstring Wide(const std::string& text) {
    // Each char becomes one wide character with no code page conversion, so ASCII text such as the
    // mode names comes through unchanged.
    return std::wstring(text.begin(), text.end());
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

using testfs::ReadAll;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Gives bare file names, without the folder, in whatever order the file system lists them; callers
// that care about order must sort. A folder that is absent or holds no dump gives an empty list.
std::vector<std::wstring> Dumps(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((folder + L"\\*.dmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    // `FindFirstFileW` has already delivered the first match, so it is stored before the next one
    // is asked for.
    do names.push_back(found.cFileName);
    while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return names;
}

// `valid` turns true only after the last check. Until then `why` names the first check that
// failed, and the code and thread id count only when an exception stream was read.
struct DumpCheck {
    bool valid = false;
    std::string why;
    uint32_t exceptionCode = 0;
    uint32_t threadId = 0;
};

// A minidump as its readers take it: the signature, a stream directory inside the file, every
// stream inside the file, and an exception stream.
DumpCheck ReadDump(const std::string& bytes) {
    DumpCheck check;
    MINIDUMP_HEADER header;
    if (bytes.size() < sizeof(header)) {
        check.why = "shorter than a header";
        return check;
    }
    // Copied rather than cast, since bytes in a string have no promised alignment for the
    // structure. The size check above keeps the copy inside the buffer.
    std::memcpy(&header, bytes.data(), sizeof(header));
    if (header.Signature != 0x504D444D) {  // "MDMP"
        check.why = "no MDMP signature";
        return check;
    }
    // Summed in 64 bits so that large values cannot wrap and seem to fit: with 12-byte entries, an
    // offset of 0xFFFFFFF0 and two streams would end at 8 in 32 bits, but end at 0x100000008 here.
    const uint64_t directoryEnd = uint64_t(header.StreamDirectoryRva) +
                                  uint64_t(header.NumberOfStreams) * sizeof(MINIDUMP_DIRECTORY);
    if (header.NumberOfStreams == 0 || directoryEnd > bytes.size()) {
        check.why = "stream directory outside the file";
        return check;
    }
    bool exception = false;
    for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
        MINIDUMP_DIRECTORY entry;
        std::memcpy(&entry, bytes.data() + header.StreamDirectoryRva + i * sizeof(entry),
                    sizeof(entry));
        // The same widening as for the directory. A stream that ends exactly at the end of the
        // file is accepted.
        if (uint64_t(entry.Location.Rva) + entry.Location.DataSize > bytes.size()) {
            check.why = "stream " + std::to_string(i) + " outside the file";
            return check;
        }
        if (entry.StreamType == ExceptionStream) {
            MINIDUMP_EXCEPTION_STREAM stream;
            // The stream may lie inside the file and still be smaller than the structure; without
            // this check the copy could run past its data.
            if (entry.Location.DataSize < sizeof(stream)) {
                check.why = "exception stream too short";
                return check;
            }
            std::memcpy(&stream, bytes.data() + entry.Location.Rva, sizeof(stream));
            check.exceptionCode = stream.ExceptionRecord.ExceptionCode;
            check.threadId = stream.ThreadId;
            exception = true;
        }
    }
    if (!exception) {
        check.why = "no exception stream";
        return check;
    }
    check.valid = true;
    return check;
}

// A local application data folder of the test's own, where the children put their log and
// dumps.
class CrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A new folder for each test: `ExpectReport` counts on finding exactly one dump, so
        // nothing may be left from another crash.
        m_folder = std::make_unique<testfs::WorkingFolder>("crashtest");
        m_appData = Wide(m_folder->Path("appdata"));
        ::CreateDirectoryW(m_appData.c_str(), nullptr);
    }
    void TearDown() override { m_folder.reset(); }

    // Runs this program as a child in `mode`; its exit status, or -1.
    int Child(const char* mode) {
        wchar_t self[MAX_PATH];
        const std::wstring exe(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH));
        // The quotes keep a program path with spaces as one argument. The string is not const
        // because `CreateProcessW` may write to its command line buffer.
        std::wstring command = L"\"" + exe + L"\" --crash-child=" + Wide(mode);
        wchar_t old[32768];
        // The child gets no environment block of its own and inherits this process's, so the
        // variable is changed around the start and put back straight after. A length of 0 means
        // there was no value to restore, and passing null then removes the variable again.
        const DWORD oldLength = ::GetEnvironmentVariableW(L"LOCALAPPDATA", old, 32768);
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", m_appData.c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        const BOOL started = ::CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0,
                                              nullptr, nullptr, &startup, &process);
        ::SetEnvironmentVariableW(L"LOCALAPPDATA",
                                  oldLength > 0 && oldLength < 32768 ? old : nullptr);
        if (!started) return -1;
        // Writing a dump under Wine takes seconds, and much longer on a busy machine.
        return static_cast<int>(testproc::ExitStatusOf(process, 360000));
    }

    std::wstring Data() const { return m_appData + L"\\test_crash"; }
    std::wstring Crashes() const { return Data() + L"\\crashes"; }
    std::string Log() const { return ReadAll(Data() + L"\\logs\\test_crash.log"); }
    std::string Marker() const { return ReadAll(Crashes() + L"\\previous-run-crashed.txt"); }
    // The child's process id and crashing thread id.
    std::pair<unsigned long, unsigned long> Ids() const {
        unsigned long process = 0, thread = 0;
        std::sscanf(ReadAll(m_appData + L"\\ids.txt").c_str(), "%lu %lu", &process, &thread);
        return {process, thread};
    }
    // The dump the crash line names, or empty.
    std::string NamedDump() const {
        const std::string log = Log();
        const std::string before = "; writing dump ";
        const size_t at = log.find(before);
        if (at == std::string::npos) return std::string();
        const size_t start = at + before.size();
        return log.substr(start, log.find("\r\n", start) - start);
    }

    // One crash: status, one valid dump with the code and the thread, the crash line and the
    // dump's line, and the next start's line.
    void ExpectReport(const char* mode, uint32_t code, const char* codeText, const char* thread) {
        ASSERT_EQ(diag::kCrashExitStatus, Child(mode)) << Log();
        const std::vector<std::wstring> dumps = Dumps(Crashes());
        ASSERT_EQ(1u, dumps.size());
        const std::string bytes = ReadAll(Crashes() + L"\\" + dumps[0]);
        const DumpCheck dump = ReadDump(bytes);
        ASSERT_TRUE(dump.valid) << dump.why << " (" << bytes.size() << " bytes)";
        EXPECT_EQ(code, dump.exceptionCode);
        const auto ids = Ids();
        EXPECT_EQ(ids.second, dump.threadId) << "the dump names the crashing thread";
        EXPECT_EQ(0u, Narrow(dumps[0]).find("test_crash-"));
        EXPECT_NE(std::string::npos,
                  Narrow(dumps[0]).find("-" + std::to_string(ids.first) + ".dmp"));

        const std::string log = Log();
        const std::string line = std::string("ERROR [crash] exception ") + codeText;
        EXPECT_TRUE(Contains(log, line)) << log;
        EXPECT_TRUE(Contains(
            log, std::string(" on the ") + thread + " thread " + std::to_string(ids.second)))
            << log;
        EXPECT_TRUE(Contains(log, "; writing dump " + Narrow(dumps[0]) + "\r\n")) << log;
        EXPECT_TRUE(Contains(log, "ERROR [crash] dump " + Narrow(dumps[0]) + " written, " +
                                      std::to_string(bytes.size()) + " bytes\r\n"))
            << log;
        EXPECT_LT(log.find(line), log.find("ERROR [crash] dump ")) << "the crash comes first";
        EXPECT_FALSE(Contains(log, "the launcher ends")) << log;

        ASSERT_EQ(0, Child("start"));
        const std::string next = Log();
        const size_t previous = next.find("ERROR [crash] the previous run crashed at ");
        ASSERT_NE(std::string::npos, previous) << next;
        EXPECT_TRUE(Contains(next.substr(previous), codeText)) << next;
        EXPECT_TRUE(Contains(next.substr(previous), "; dump " + Narrow(dumps[0]) + "\r\n")) << next;
        EXPECT_GT(previous, next.find("INFO  [start] program folder")) << "after the start lines";

        ASSERT_EQ(0, Child("start"));
        const std::string third = Log();
        EXPECT_EQ(third.rfind("the previous run crashed"), third.find("the previous run crashed"))
            << "said once only";
    }

    // A crash whose dump came to nothing: no dump file is left, and the crash line, the
    // dump's line, the marker and the next start say so, `why` naming the failure.
    void ExpectNoDump(const char* mode, const std::vector<std::string>& whys) {
        ASSERT_EQ(diag::kCrashExitStatus, Child(mode)) << Log();
        EXPECT_TRUE(Dumps(Crashes()).empty()) << "not even an empty one";
        const std::string log = Log();
        EXPECT_TRUE(Contains(log,
                             "ERROR [crash] exception 0xC0000005 (access violation writing "
                             "0x8) at "))
            << log;
        const std::string dump = NamedDump();
        ASSERT_EQ(0u, dump.find("test_crash-")) << log;
        std::string why;
        for (const std::string& candidate : whys)
            if (Contains(log, "ERROR [crash] no dump: " + dump + " " + candidate)) why = candidate;
        ASSERT_FALSE(why.empty()) << log;
        const size_t start = log.find("ERROR [crash] no dump: " + dump);
        const std::string line = log.substr(start, log.find("\r\n", start) - start);
        const std::string deleted = "; the file is deleted";
        EXPECT_EQ(line.size() - deleted.size(), line.rfind(deleted)) << line;
        const std::string marker = Marker();
        EXPECT_EQ(0u, marker.find("at ")) << marker;
        EXPECT_TRUE(Contains(marker, "; no dump: " + dump + " " + why)) << marker;

        ASSERT_EQ(0, Child("start"));
        const std::string next = Log();
        const size_t previous = next.find("ERROR [crash] the previous run crashed at ");
        ASSERT_NE(std::string::npos, previous) << next;
        EXPECT_TRUE(Contains(next.substr(previous), "; no dump: " + dump + " " + why)) << next;
    }

    std::unique_ptr<testfs::WorkingFolder> m_folder;
    std::wstring m_appData;
};

// The child writes to `g_nowhere + 8` with `g_nowhere` at 0, which is where the address 0x8 in the
// expected text comes from.
TEST_F(CrashTest, InterfaceThread) {
    ExpectReport("main", EXCEPTION_ACCESS_VIOLATION,
                 "0xC0000005 (access violation writing 0x8) at ", "interface");
}

TEST_F(CrashTest, WorkerThreadStartedLikeTheAnimation) {
    ExpectReport("worker", EXCEPTION_ILLEGAL_INSTRUCTION, "0xC000001D (illegal instruction) at ",
                 "worker");
}

TEST_F(CrashTest, UncaughtCppExceptionOnAWorker) {
#if defined(__x86_64__)
    // Its C++ exceptions are system exceptions: the filter sees this one as it is.
    ExpectReport("throw", diag::kGccException, "0x20474343 (uncaught C++ exception) at ", "worker");
#else
    // Here the uncaught exception reaches the handler by way of terminate(), so the code and text
    // are those of the terminate and abort modes.
    ExpectReport("throw", diag::kFatalAppExit, "0x40000015 (uncaught C++ exception or abort) at ",
                 "worker");
#endif
}

// Where a C++ exception is not a system exception (the i686 build), it ends in terminate().
TEST_F(CrashTest, TerminateOnAWorker) {
    ExpectReport("terminate", diag::kFatalAppExit,
                 "0x40000015 (uncaught C++ exception or abort) at ", "worker");
}

// Writing a dump takes long under Wine: this one crash also shows that abort() is reported.
TEST_F(CrashTest, AtMostFiveDumpsAreKeptTheOldestGo) {
    ::CreateDirectoryW((m_appData + L"\\test_crash").c_str(), nullptr);
    ::CreateDirectoryW(Crashes().c_str(), nullptr);
    // Six older dumps, a day apart, the oldest first, and two empty files newer than them,
    // which a dump cut short leaves: they go and do not count.
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    FILETIME base;
    ::SystemTimeToFileTime(&now, &base);
    for (int i = 0; i < 8; ++i) {
        const std::wstring path =
            Crashes() + (i < 6 ? L"\\old-" : L"\\empty-") + std::to_wstring(i) + L".dmp";
        HANDLE file =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        if (i < 6) ::WriteFile(file, "MDMP", 4, &written, nullptr);
        ULARGE_INTEGER t{};
        t.LowPart = base.dwLowDateTime;
        t.HighPart = base.dwHighDateTime;
        t.QuadPart -= (7 - i) * 864000000000ULL;
        FILETIME when{t.LowPart, t.HighPart};
        ::SetFileTime(file, &when, &when, &when);
        ::CloseHandle(file);
    }
    std::ofstream(Narrow(Crashes() + L"\\notes.txt").c_str()) << "not a dump";
    ASSERT_EQ(diag::kCrashExitStatus, Child("abort"));
    std::vector<std::wstring> dumps = Dumps(Crashes());
    std::sort(dumps.begin(), dumps.end());
    ASSERT_EQ(5u, dumps.size());
    EXPECT_EQ((std::vector<std::wstring>{L"old-2.dmp", L"old-3.dmp", L"old-4.dmp", L"old-5.dmp"}),
              std::vector<std::wstring>(dumps.begin(), dumps.begin() + 4));
    const DumpCheck fresh = ReadDump(ReadAll(Crashes() + L"\\" + dumps[4]));
    EXPECT_TRUE(fresh.valid) << fresh.why;
    EXPECT_EQ(diag::kFatalAppExit, fresh.exceptionCode);
    EXPECT_TRUE(
        Contains(Log(), "ERROR [crash] exception 0x40000015 (uncaught C++ exception or abort)"))
        << Log();
    EXPECT_EQ("not a dump", ReadAll(Crashes() + L"\\notes.txt"));
}

// The system's window code takes an exception that leaves a window callback for its own: the
// launcher's handler sees a fault in its own code first.
TEST_F(CrashTest, FaultInsideAWindowsCreation) {
    ExpectReport("create", EXCEPTION_ACCESS_VIOLATION,
                 "0xC0000005 (access violation writing 0x8) at ", "interface");
}

// The system's image decoder calls a stream of ours, inside a window callback.
TEST_F(CrashTest, FaultInAStreamTheImageDecoderReadsInsideAWindowCallback) {
    ExpectReport("image", EXCEPTION_ACCESS_VIOLATION,
                 "0xC0000005 (access violation reading 0x10) at ", "interface");
}

// lstrcpyA takes the fault of a null source itself and returns null: system code handling its
// own exceptions is no crash, inside a window callback too.
TEST_F(CrashTest, AFaultSystemCodeHandlesItselfIsNoCrash) {
    ASSERT_EQ(0, Child("handled")) << Log();
    unsigned long faults = 0;
    char result[32] = "", created[32] = "";
    std::sscanf(ReadAll(m_appData + L"\\handled.txt").c_str(), "%lu %31s %31s", &faults, result,
                created);
    EXPECT_GE(faults, 1u) << "an access violation happened";
    EXPECT_STREQ("null", result);
    EXPECT_STREQ("created", created);
    EXPECT_FALSE(Contains(Log(), "[crash]")) << Log();
    EXPECT_TRUE(Contains(Log(), "the launcher ends: the fault was handled")) << Log();
    EXPECT_TRUE(Dumps(Crashes()).empty());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(Crashes().c_str()));
}

// A fault in system code that nobody handles still reaches the unhandled exception filter.
TEST_F(CrashTest, UnhandledFaultInSystemCodeOnAWorker) {
    ExpectReport("system", EXCEPTION_ACCESS_VIOLATION,
                 "0xC0000005 (access violation reading 0x0) at ", "worker");
}

// The dump never finishes, before the level is known: the held start lines, the crash line
// and the marker are written before it, and the file it began goes.
TEST_F(CrashTest, AStalledDumpIsGivenUpAndSaidSo) {
    ExpectNoDump("stall", {"was not finished within 2 s"});
    const std::string log = Log();
    EXPECT_LT(log.find("INFO  [start] program folder"), log.find("ERROR [crash] exception")) << log;
}

// A disk that takes no bytes: the system's writer fails (Windows) or leaves an empty file
// (Wine); either way no empty dump is left to be sent or counted.
TEST_F(CrashTest, ADumpThatTakesNoBytesIsDeletedAndSaidSo) {
    ExpectNoDump("unwritable", {"came out empty", "could not be written: "});
}

// The operator's guide promises nothing at all: no dump, no marker, not even the folder.
TEST_F(CrashTest, LogLevelOffLeavesNothing) {
    ASSERT_EQ(diag::kCrashExitStatus, Child("off"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(Data().c_str()));
}

}  // namespace

// Child mode is decided before the test framework starts; otherwise a child would run the tests
// itself and start further children. The prefix is 14 characters long, so "--crash-child=main"
// gives the mode "main".
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.compare(0, 14, "--crash-child=") == 0) return RunChild(arg.substr(14));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
