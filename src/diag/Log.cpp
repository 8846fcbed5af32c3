#include "diag/Log.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "diag/Internal.h"
#include "diag/PlayerFolders.h"
#include "diag/portable/Address.h"
#include "diag/portable/SystemText.h"
#include "winlib/Handles.h"
#include "winlib/Text.h"

namespace diag {

namespace {

// Lines kept beyond these are dropped and counted: a level that never comes or a disk that
// does not keep up must not eat the memory.
const size_t kMaxEarly = 1000;
const size_t kMaxQueued = 10000;

const char kByteOrderMark[] = "\xEF\xBB\xBF";

class Lock {
  public:
    explicit Lock(CRITICAL_SECTION& section) : m_section(section) {
        ::EnterCriticalSection(&m_section);
    }
    ~Lock() { ::LeaveCriticalSection(&m_section); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    CRITICAL_SECTION& m_section;
};

// A crashing process may hold a lock forever: wait a bounded time only.
bool LockWithin(CRITICAL_SECTION& section, DWORD ms) {
    const DWORD start = ::GetTickCount();
    while (!::TryEnterCriticalSection(&section)) {
        if (::GetTickCount() - start > ms) return false;
        ::Sleep(1);
    }
    return true;
}

// The files on disk: the current one, appended to, and its older copies.
class LogFiles {
  public:
    void Place(const std::wstring& logsFolder, const std::wstring& stem) {
        Close();
        m_folder = logsFolder;
        m_stem = stem;
        m_dead = false;
    }
    void Close() { m_file.Reset(); }
    bool Dead() const { return m_dead; }

    void Write(const std::vector<std::string>& lines) {
        if (!EnsureOpen()) return;
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(m_file, &size)) m_size = static_cast<uint64_t>(size.QuadPart);
        std::string buffer;
        bool rotationFailed = false;
        for (const std::string& line : lines) {
            if (!rotationFailed && ShouldRotate(m_size + buffer.size(), line.size())) {
                Append(buffer);
                buffer.clear();
                rotationFailed = !Rotate();
                if (!m_file) return;
            }
            buffer += line;
        }
        Append(buffer);
    }

    // One line on its own handle, when the log's own state cannot be trusted.
    static void AppendAlone(const std::wstring& path, const std::string& line) {
        winlib::KernelHandle file(
            ::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return;
        DWORD written = 0;
        ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }

    std::wstring PathOf(int n) const {
        return m_folder + L"\\" + m_stem + winlib::ToWide(FileSuffix(n), CP_ACP);
    }

  private:
    bool EnsureOpen() {
        if (m_file) return true;
        if (m_dead) return false;
        m_dead = m_folder.empty() || !detail::MakeDataSubfolder(m_folder) || !OpenCurrent();
        return !m_dead;
    }

    bool OpenCurrent() {
        m_file.Reset(::CreateFileW(PathOf(0).c_str(),
                                   FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!m_file) return false;
        LARGE_INTEGER size{};
        m_size = ::GetFileSizeEx(m_file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
        // Older editors take a file without this mark for ANSI text.
        if (m_size == 0) Append(kByteOrderMark);
        return true;
    }

    // .2 becomes .3, .1 becomes .2, the current file .1, and a new current file is opened.
    // False when the current file could not be moved (it then grows on).
    bool Rotate() {
        m_file.Reset();
        ::DeleteFileW(PathOf(kKeptFiles).c_str());
        for (int n = kKeptFiles - 1; n >= 1; --n)
            ::MoveFileExW(PathOf(n).c_str(), PathOf(n + 1).c_str(), MOVEFILE_REPLACE_EXISTING);
        const bool moved =
            ::MoveFileExW(PathOf(0).c_str(), PathOf(1).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        if (!OpenCurrent()) m_dead = true;
        return moved;
    }

    void Append(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD written = 0;
            if (!::WriteFile(m_file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                             &written, nullptr) ||
                written == 0)
                return;  // a full disk loses these lines, nothing more
            done += written;
            m_size += written;
        }
    }

    std::wstring m_folder;
    std::wstring m_stem;
    winlib::KernelHandle m_file;
    uint64_t m_size = 0;
    bool m_dead = false;
};

struct Kept {
    Level level;
    std::string line;
};

// Callers format a line and queue it, holding a lock for moments only; a request to the
// system's thread pool takes the queue and writes it. Flush writes on the calling thread. The
// file lock is taken before the queue lock, so lines keep their order whoever writes them.
class Log {
  public:
    static Log& Instance() {
        // Never destroyed: lines may come from static destructors and other threads late.
        static Log* log = new Log();
        return *log;
    }

    bool Open() {
        Lock files(m_fileLock);
        Lock queue(m_queueLock);
        if (m_open) return false;
        const std::wstring folder = detail::DataFolder();
        if (folder.empty()) return false;
        m_files.Place(folder + L"\\logs", detail::ProgramStem());
        m_path = m_files.PathOf(0);
        m_threshold = -1;
        m_dead = false;
        m_endingReported = false;
        m_open = true;
        if (!m_exitHookSet) {
            m_exitHookSet = true;
            std::atexit(&Log::AtExit);
        }
        return true;
    }

    bool Wants(Level level) const {
        if (!m_open || m_dead) return false;
        const int threshold = m_threshold;
        return threshold < 0 || Passes(level, static_cast<Level>(threshold));
    }

    void Emit(Level level, const char* area, const std::string& message) {
        if (!Wants(level)) return;
        std::string line = FormatLine(detail::Now(), level, area ? area : "", message);
        {
            Lock queue(m_queueLock);
            if (!m_open) return;
            if (m_threshold < 0) {
                if (m_early.size() < kMaxEarly)
                    m_early.push_back({level, std::move(line)});
                else
                    ++m_earlyDropped;
                return;
            }
            if (!Passes(level, static_cast<Level>(static_cast<int>(m_threshold)))) return;
            Queue(std::move(line));
        }
        Wake();
    }

    void ApplyLevel(Level threshold) {
        bool any = false;
        {
            Lock queue(m_queueLock);
            TakeLevel(threshold);
            any = !m_queue.empty();
        }
        if (any) Wake();
    }

    void Flush() {
        if (!m_open) return;
        {
            Lock queue(m_queueLock);
            if (m_threshold < 0) TakeLevel(Level::Info);
        }
        Drain();
    }

    void ReportEnding() { m_endingReported = true; }

    void Close() {
        Flush();
        Lock files(m_fileLock);
        Lock queue(m_queueLock);
        m_files.Close();
        m_open = false;
        m_threshold = -1;
        m_early.clear();
        m_queue.clear();
        m_earlyDropped = m_queueDropped = 0;
        m_path.clear();
    }

    std::wstring Path() {
        Lock queue(m_queueLock);
        return m_path;
    }

    void FromCrash(const std::string& message) {
        if (!m_open) return;
        const std::string line = FormatLine(detail::Now(), Level::Error, "crash", message);
        if (!LockWithin(m_fileLock, 2000)) {
            // A thread stopped while writing the file: write the line on a handle of its own.
            if (m_threshold != static_cast<int>(Level::Off)) LogFiles::AppendAlone(m_path, line);
            return;
        }
        if (LockWithin(m_queueLock, 1000)) {
            if (m_threshold < 0) TakeLevel(Level::Info);
            if (Passes(Level::Error, static_cast<Level>(static_cast<int>(m_threshold))))
                Queue(line);
            ::LeaveCriticalSection(&m_queueLock);
            WriteQueued();
        } else if (m_threshold != static_cast<int>(Level::Off)) {
            m_files.Close();
            LogFiles::AppendAlone(m_path, line);
        }
        ::LeaveCriticalSection(&m_fileLock);
    }

  private:
    Log() {
        ::InitializeCriticalSection(&m_queueLock);
        ::InitializeCriticalSection(&m_fileLock);
    }

    // Under the queue lock.
    void Queue(std::string line) {
        if (m_queue.size() < kMaxQueued)
            m_queue.push_back(std::move(line));
        else
            ++m_queueDropped;
    }

    // Under the queue lock: the level is known now, the kept lines go or stay out.
    void TakeLevel(Level threshold) {
        const bool first = m_threshold < 0;
        m_threshold = static_cast<int>(threshold);
        if (!first) return;
        for (Kept& kept : m_early) {
            if (Passes(kept.level, threshold)) Queue(std::move(kept.line));
        }
        m_early.clear();
        if (m_earlyDropped > 0 && Passes(Level::Error, threshold)) {
            Queue(FormatLine(detail::Now(), Level::Error, "log",
                             std::to_string(m_earlyDropped) +
                                 " lines of the start were not kept: too many before the level "
                                 "was known"));
        }
        m_earlyDropped = 0;
    }

    // The system's thread pool writes: no thread of our own to start at start-up or to stop,
    // and one pending request at a time.
    void Wake() {
        if (m_drainScheduled.exchange(true)) return;
        if (!::QueueUserWorkItem(&Log::DrainWork, this, WT_EXECUTEDEFAULT)) {
            m_drainScheduled = false;
            Drain();  // no pool to be had: write here rather than not at all
        }
    }

    static DWORD WINAPI DrainWork(void* param) {
        static_cast<Log*>(param)->Drain();
        return 0;
    }

    void Drain() {
        Lock files(m_fileLock);
        // Lines queued from here on are in this batch or wake another request.
        m_drainScheduled = false;
        WriteQueued();
    }

    // Under the file lock.
    void WriteQueued() {
        std::vector<std::string> batch;
        size_t dropped = 0;
        {
            Lock queue(m_queueLock);
            batch.swap(m_queue);
            dropped = std::exchange(m_queueDropped, 0);
        }
        if (dropped > 0) {
            batch.push_back(FormatLine(
                detail::Now(), Level::Error, "log",
                std::to_string(dropped) + " lines were dropped: the disk did not keep up"));
        }
        if (batch.empty()) return;
        m_files.Write(batch);
        if (m_files.Dead()) m_dead = true;
    }

    static void AtExit() {
        Log& log = Instance();
        if (!log.m_open) return;
        if (!log.m_endingReported)
            log.Emit(Level::Info, "app",
                     "the process ends through exit(); its status is not known here");
        log.Flush();
    }

    CRITICAL_SECTION m_queueLock;  // the kept lines and the state below
    CRITICAL_SECTION m_fileLock;   // the files; taken before the queue lock
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_dead{false};   // no folder or file could be had: nothing to do
    std::atomic<int> m_threshold{-1};  // a Level; -1 while not known
    std::atomic<bool> m_endingReported{false};
    std::atomic<bool> m_drainScheduled{false};
    bool m_exitHookSet = false;
    std::vector<Kept> m_early;  // before the level is known
    size_t m_earlyDropped = 0;
    std::vector<std::string> m_queue;  // to be written
    size_t m_queueDropped = 0;
    std::wstring m_path;
    LogFiles m_files;  // under the file lock
};

void EmitFormatted(Level level, const char* area, const char* format, va_list args) {
    if (!Log::Instance().Wants(level)) return;
    char text[kMaxMessage + 64];
    const int length = std::vsnprintf(text, sizeof(text), format ? format : "", args);
    if (length < 0) return;
    const size_t used = std::min(static_cast<size_t>(length), sizeof(text) - 1);
    Log::Instance().Emit(level, area, detail::AnsiToUtf8(text, used));
}

}  // namespace

void Error(const char* area, const char* format, ...) {
    va_list args;
    va_start(args, format);
    EmitFormatted(Level::Error, area, format, args);
    va_end(args);
}

void Info(const char* area, const char* format, ...) {
    va_list args;
    va_start(args, format);
    EmitFormatted(Level::Info, area, format, args);
    va_end(args);
}

void Debug(const char* area, const char* format, ...) {
    va_list args;
    va_start(args, format);
    EmitFormatted(Level::Debug, area, format, args);
    va_end(args);
}

bool Enabled(Level level) {
    return Log::Instance().Wants(level);
}

std::string Address(const std::string& url) {
    return LoggedLocalAddress(ReduceAddress(url, winlib::IsAnsiLeadByte));
}

std::string SystemError(unsigned long code, const std::string& argument) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = length > 0 && text ? std::string(text, length) : std::string();
    if (text) ::LocalFree(text);
    words = FillPlaceholders(std::string_view(words), std::string_view(argument));
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' '))
        words.pop_back();
    std::string out = std::to_string(code);
    if (!words.empty()) out += " (" + words + ")";
    return out;
}

std::string ResultCode(long result) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
    const std::string words = SystemError(static_cast<unsigned long>(result));
    const size_t open = words.find(" (");
    return open == std::string::npos ? std::string(code) : code + words.substr(open);
}

namespace {

std::string WhyNotLoaded(const std::wstring& path, const char* unusable) {
    // An empty or absent key makes the data folder's path, or no path at all.
    if (path.empty() || path.back() == L'\\')
        return "no file is named: the key is empty or missing";
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return SystemError(error != ERROR_SUCCESS ? error : ERROR_FILE_NOT_FOUND);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder, not a file";
    return unusable ? unusable : "the file could not be loaded";
}

}  // namespace

void ImageNotLoaded(const char* key, const std::string& path, const char* unusable) {
    ImageNotLoaded(key, winlib::ToWide(path, CP_ACP), unusable);
}

void ImageNotLoaded(const char* key, const std::wstring& path, const char* unusable) {
    if (!Enabled(Level::Error)) return;
    const std::string why = WhyNotLoaded(path, unusable);
    detail::LogUtf8(Level::Error, "image",
                    std::string(key ? key : "") + ": " + detail::ToUtf8(path) +
                        " not loaded: " + detail::AnsiToUtf8(why.data(), why.size()));
}

void SetLevel(const std::string& value) {
    Log::Instance().ApplyLevel(ParseLevel(value));
}

void ProcessEnding(int status, const char* reason) {
    Info("app", "the launcher ends: %s; exit status %d", reason ? reason : "", status);
    Log::Instance().ReportEnding();
    Log::Instance().Flush();
}

void Flush() {
    Log::Instance().Flush();
}

void Close() {
    Log::Instance().Close();
}

std::wstring LogFilePath() {
    return Log::Instance().Path();
}

namespace detail {

std::wstring ProgramStem() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return L"launcher";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return L"launcher";
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    return name;
}

std::wstring DataFolder() {
    std::wstring base;
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH * 2);
    if (length > 0 && length < MAX_PATH * 2) {
        base.assign(buffer, length);
    } else if (::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                  buffer) == S_OK) {
        base = buffer;
    }
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
    if (base.empty()) return base;
    return base + L"\\" + ProgramStem();
}

bool MakeDataSubfolder(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos) ::CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    ::CreateDirectoryW(path.c_str(), nullptr);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ToUtf8(const wchar_t* text, size_t length) {
    return winlib::ToNarrow(text, length, CP_UTF8);
}

std::string AnsiToUtf8(const char* text, size_t length) {
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii) return std::string(text, length);
    return ToUtf8(winlib::ToWide(text, length, CP_ACP));
}

LocalTime Now() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    LocalTime time;
    time.year = now.wYear;
    time.month = now.wMonth;
    time.day = now.wDay;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    time.millisecond = now.wMilliseconds;
    return time;
}

void LogUtf8(Level level, const char* area, const std::string& message) {
    Log::Instance().Emit(level, area, message);
}

bool OpenLog() {
    return Log::Instance().Open();
}

void LogFromCrash(const std::string& message) {
    Log::Instance().FromCrash(message);
}

}  // namespace detail

}  // namespace diag
