#include "diag/Log.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <utility>
#include <vector>

#include "diag/Internal.h"
#include "diag/PlayerFolders.h"
#include "diag/portable/Address.h"
#include "diag/portable/LogGate.h"
#include "diag/portable/LogTurnover.h"
#include "diag/portable/SystemText.h"
#include "winlib/Handles.h"
#include "winlib/Text.h"
#include "winlib/portable/Format.h"

namespace diag {

namespace {

// Lines kept beyond these are dropped and counted: a level that never comes or a disk that
// does not keep up must not eat the memory.
const size_t kMaxEarly = 1000;
const size_t kMaxQueued = 10000;

// How long a batch waits for another launcher to finish with the files; a crashing process
// waits less. Either then writes what fits without turning the files over.
const DWORD kSharedLockWaitMs = 1000;
const DWORD kCrashSharedLockWaitMs = 300;

const char kByteOrderMark[] = "\xEF\xBB\xBF";

// A file of the runs that cannot be cut (another program holds it) grows to this at most.
const uint64_t kRunsCeiling = 2 * kRunsLimit;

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
        // The unsigned difference survives the wrap of the tick count: start 0xFFFFFFF0 and now
        // 0x10 give 0x20, or 32 ms.
        if (::GetTickCount() - start > ms) return false;
        ::Sleep(1);
    }
    return true;
}

uint64_t SizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

// How many of `bytes` reached the file; `error` says why not all of them did.
size_t AppendTo(HANDLE file, const std::string& bytes, DWORD& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                         &written, nullptr) ||
            written == 0) {
            error = ::GetLastError();
            break;
        }
        done += written;
    }
    return done;
}

winlib::KernelHandle OpenForAppend(const std::wstring& path) {
    return winlib::KernelHandle(
        ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ErrorText(DWORD code) {
    const std::string text = SystemError(code);
    return detail::AnsiToUtf8(text.data(), text.size());
}

// The lock that every launcher writing one log takes around each batch: one of them turns the
// files over at a time, and each decides by the file as it is on disk then.
class SharedLock {
  public:
    void Open(const std::wstring& path) {
        std::wstring folded = path;
        if (!folded.empty()) ::CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
        const std::string name = LockName(detail::ToUtf8(folded));
        m_mutex.Reset(::CreateMutexW(nullptr, FALSE, winlib::ToWide(name, CP_ACP).c_str()));
    }
    void Close() { m_mutex.Reset(); }

    class Hold {
      public:
        Hold(SharedLock& lock, DWORD ms) : m_lock(lock) {
            if (!m_lock.m_mutex) {
                m_may = true;  // no lock to be had: this process acts as the only writer
                return;
            }
            const DWORD result = ::WaitForSingleObject(m_lock.m_mutex, ms);
            // A launcher that ended holding it left nothing but the files, which are read anew.
            m_owned = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
            m_may = m_owned;
        }
        ~Hold() {
            if (m_owned) ::ReleaseMutex(m_lock.m_mutex);
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // Whether the files may be turned over or rewritten.
        bool MayChange() const { return m_may; }

      private:
        SharedLock& m_lock;
        bool m_owned = false;
        bool m_may = false;
    };

  private:
    winlib::KernelHandle m_mutex;
};

// The files on disk: the current one, appended to, its older copies and the file of the runs.
// Each batch opens the current file by its path, under the shared lock, so that its size is the
// one on disk, whoever turned it over last.
class LogFiles {
  public:
    void Place(const std::wstring& logsFolder, const std::wstring& stem, unsigned long processId) {
        Close();
        m_folder = logsFolder;
        m_stem = stem;
        m_processId = processId;
        m_dead = false;
        m_folderMade = false;
        m_unwritten = 0;
        m_why.clear();
        m_lock.Open(PathOf(0));
    }
    void Close() { m_lock.Close(); }
    bool Dead() const { return m_dead; }

    // `final`: the process may end before another batch, so a count of lines not written goes
    // into the reserve now rather than waiting for room.
    void Write(const std::vector<GateLine>& lines, DWORD lockWaitMs, bool final) {
        if (lines.empty() && m_unwritten == 0) return;
        if (!EnsureFolder()) return;
        const SharedLock::Hold hold(m_lock, lockWaitMs);
        m_mayTurn = hold.MayChange();
        m_turnFailed = false;
        Open();
        ReportUnwritten(kRotateAt);
        std::string runs;
        for (const GateLine& line : lines) {
            const std::string text = Format(line);
            if (line.run) runs += text;
            Add(text, line.exempt);
        }
        if (final) ReportUnwritten(kRotateAt + kReserve);
        Send();
        m_file.Reset();
        if (!runs.empty()) AppendRuns(runs, hold.MayChange());
    }

    std::string Format(const GateLine& line) const {
        if (line.pathFrom >= line.message.size())
            return FormatLine(line.time, m_processId, line.level, line.area, line.message);
        const std::string_view message(line.message);
        return FormatLine(line.time, m_processId, line.level, line.area,
                          std::string(message.substr(0, line.pathFrom)) +
                              LoggedUtf8PathAtOnce(message.substr(line.pathFrom)));
    }

    // One line on its own handle, when the log's own state cannot be trusted.
    static void AppendAlone(const std::wstring& path, const std::string& line) {
        winlib::KernelHandle file = OpenForAppend(path);
        if (!file) return;
        DWORD error = 0;
        AppendTo(file, line, error);
    }

    std::wstring PathOf(int n) const {
        return m_folder + L"\\" + m_stem + winlib::ToWide(FileSuffix(n), CP_ACP);
    }
    std::wstring RunsPath() const {
        return m_folder + L"\\" + m_stem + winlib::ToWide(kRunsSuffix, CP_ACP);
    }

  private:
    // The files as a turn-over sees them.
    class Disk final : public TurnoverFiles {
      public:
        explicit Disk(const LogFiles& files) : m_files(files) {}
        bool Exists(int n) override {
            if (::GetFileAttributesW(Path(n).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
            const DWORD error = ::GetLastError();
            return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        }
        // Opening it for deletion fails while another program holds it without sharing that.
        bool Movable(int n) override {
            winlib::KernelHandle file(::CreateFileW(
                Path(n).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            return file || Failed();
        }
        bool Remove(int n) override { return ::DeleteFileW(Path(n).c_str()) || Failed(); }
        bool Move(int from, int to) override {
            return ::MoveFileExW(Path(from).c_str(), Path(to).c_str(), 0) || Failed();
        }
        DWORD Error() const { return m_error; }

      private:
        std::wstring Path(int n) const { return m_files.PathOf(n); }
        bool Failed() {
            m_error = ::GetLastError();
            return false;
        }
        const LogFiles& m_files;
        DWORD m_error = 0;
    };

    bool EnsureFolder() {
        if (m_dead) return false;
        if (m_folderMade) return true;
        m_folderMade = !m_folder.empty() && detail::MakeDataSubfolder(m_folder);
        m_dead = !m_folderMade;
        return m_folderMade;
    }

    std::string NameOf(int n) const { return detail::ToUtf8(m_stem) + FileSuffix(n); }

    void Open() {
        m_file = OpenForAppend(PathOf(0));
        m_size = 0;
        if (!m_file) {
            const DWORD error = ::GetLastError();
            m_cause = NameOf(0) + " could not be opened: " + ErrorText(error);
            return;
        }
        m_size = SizeOf(m_file);
        // Older editors take a file without this mark for ANSI text.
        if (m_size == 0) m_buffer += kByteOrderMark;
    }

    void Add(const std::string& text, bool exempt) {
        if (m_file && ShouldRotate(m_size + m_buffer.size(), text.size())) TurnFilesOver();
        const uint64_t limit = exempt ? kRotateAt + kReserve : kRotateAt;
        if (m_file && !ShouldRotate(m_size + m_buffer.size(), text.size(), limit))
            m_buffer += text;
        else
            Unwritten(1);
    }

    // A turn-over that failed is not tried again in this batch: a file that another program
    // holds is tried again at the next.
    void TurnFilesOver() {
        if (m_turnFailed) return;
        if (!m_mayTurn) {
            m_turnFailed = true;
            m_cause = "the file is full and another launcher kept the log's lock";
            return;
        }
        Send();
        m_file.Reset();
        Disk disk(*this);
        const Turnover turnover = TurnOver(disk);
        if (!turnover.done) {
            m_turnFailed = true;
            m_cause = "the file could not turn over: " + NameOf(turnover.stoppedAt) + ": " +
                      ErrorText(disk.Error());
        }
        Open();
        if (turnover.done) ReportUnwritten(kRotateAt);
    }

    void Unwritten(uint64_t lines) {
        if (lines == 0) return;
        if (m_unwritten == 0) m_why = m_cause;
        m_unwritten += lines;
    }

    // The count of lines not written, when the line that tells it fits under `limit`.
    void ReportUnwritten(uint64_t limit) {
        if (m_unwritten == 0 || !m_file) return;
        GateLine notice;
        notice.level = Level::Error;
        notice.area = "log";
        notice.message = GroupedNumber(m_unwritten) +
                         (m_unwritten == 1 ? " line was" : " lines were") +
                         " not written: " + m_why;
        notice.time = detail::Now();
        const std::string text = Format(notice);
        if (ShouldRotate(m_size + m_buffer.size(), text.size(), limit)) return;
        m_buffer += text;
        m_unwritten = 0;
        m_why.clear();
    }

    void Send() {
        if (m_file && !m_buffer.empty()) {
            DWORD error = 0;
            const size_t done = AppendTo(m_file, m_buffer, error);
            m_size += done;
            if (done < m_buffer.size()) {
                // A full disk loses these lines, nothing more.
                m_cause = "writing " + NameOf(0) + " failed: " + ErrorText(error);
                Unwritten(std::count(m_buffer.begin() + done, m_buffer.end(), '\n'));
            }
        }
        m_buffer.clear();
    }

    void AppendRuns(const std::string& runs, bool mayCut) {
        const std::wstring path = RunsPath();
        winlib::KernelHandle file = OpenForAppend(path);
        if (!file) return;
        const uint64_t size = SizeOf(file);
        DWORD error = 0;
        if (size == 0) {
            AppendTo(file, kByteOrderMark + runs, error);
            return;
        }
        if (size + runs.size() > kRunsLimit && mayCut) {
            file.Reset();
            if (CutRuns(path, size, runs)) return;
            file = OpenForAppend(path);
            if (!file) return;
        }
        if (size + runs.size() <= kRunsCeiling) AppendTo(file, runs, error);
    }

    // Rewrites the file of the runs with its newest lines and `runs`, as a whole: a file
    // written half does not take the place of the old one. Only its end is read, whatever
    // size it has grown to.
    static bool CutRuns(const std::wstring& path, uint64_t size, const std::string& runs) {
        std::string content;
        {
            winlib::KernelHandle file(::CreateFileW(
                path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file) return false;
            LARGE_INTEGER from{};
            from.QuadPart = static_cast<LONGLONG>(size > kRunsKept ? size - kRunsKept : 0);
            if (!::SetFilePointerEx(file, from, nullptr, FILE_BEGIN)) return false;
            char chunk[16384];
            DWORD read = 0;
            while (content.size() < kRunsCeiling &&
                   ::ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
                content.append(chunk, read);
            if (from.QuadPart > 0) {
                // The first line read is most likely a part of one.
                const size_t end = content.find('\n');
                content.erase(0, end == std::string::npos ? content.size() : end + 1);
                content.insert(0, kByteOrderMark);
            }
        }
        const std::wstring fresh = path + L".new";
        {
            winlib::KernelHandle file(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file) return false;
            const std::string kept = NewestLines(content, kRunsKept) + runs;
            DWORD error = 0;
            if (AppendTo(file, kept, error) < kept.size()) {
                file.Reset();
                ::DeleteFileW(fresh.c_str());
                return false;
            }
        }
        if (::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        ::DeleteFileW(fresh.c_str());
        return false;
    }

    std::wstring m_folder;
    std::wstring m_stem;
    unsigned long m_processId = 0;
    SharedLock m_lock;
    bool m_dead = false;
    bool m_folderMade = false;
    // Lines that did not reach the file, and why; told in the file as soon as it has room.
    uint64_t m_unwritten = 0;
    std::string m_why;
    // The batch being written.
    winlib::KernelHandle m_file;
    uint64_t m_size = 0;
    std::string m_buffer;
    std::string m_cause;  // why a line would not be written now
    bool m_mayTurn = false;
    bool m_turnFailed = false;
};

GateLine MakeLine(Level level, const char* area, const std::string& message) {
    GateLine line;
    line.level = level;
    line.area = area ? area : "";
    line.message = message;
    line.time = detail::Now();
    line.tick = ::GetTickCount64();
    line.run = IsRunArea(line.area);
    line.exempt = line.run;
    return line;
}

// Callers make a line and queue it, holding a lock for moments only; a request to the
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
        m_files.Place(folder + L"\\logs", detail::ProgramStem(), ::GetCurrentProcessId());
        m_path = m_files.PathOf(0);
        m_runsPath = m_files.RunsPath();
        m_threshold = -1;
        m_dead = false;
        m_endingReported = false;
        m_gate.Reset();
        m_open = true;
        if (!m_exitHookSet) {
            m_exitHookSet = true;
            std::atexit(&Log::AtExit);
        }
        return true;
    }

    // Takes no lock, so an unwanted line costs little; Emit decides again under the queue lock.
    // While the level is unknown each line is wanted, as it may have to be kept.
    bool Wants(Level level) const {
        if (!m_open || m_dead) return false;
        const int threshold = m_threshold;
        return threshold < 0 || Passes(level, static_cast<Level>(threshold));
    }

    // `ending`: the line that says how the process ends, kept like the start lines.
    // `pathFrom`: see GateLine.
    void Emit(Level level, const char* area, const std::string& message, bool ending = false,
              size_t pathFrom = std::string::npos) {
        if (!Wants(level)) return;
        GateLine line = MakeLine(level, area, message);
        if (ending) line.run = line.exempt = true;
        line.pathFrom = pathFrom;
        {
            Lock queue(m_queueLock);
            if (!m_open) return;
            if (m_threshold < 0) {
                if (m_early.size() < kMaxEarly)
                    m_early.push_back(std::move(line));
                else
                    ++m_earlyDropped;
                return;
            }
            if (!Passes(level, static_cast<Level>(static_cast<int>(m_threshold)))) return;
            Admit(line);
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

    void SetBudget(Budget budget) {
        Lock queue(m_queueLock);
        m_gate.SetBudget(budget);
    }

    // Every pending count is written too: the process may end before another line comes.
    void Flush() {
        if (!m_open) return;
        AwaitPlayerFolders();  // for the lines that show a path
        {
            Lock queue(m_queueLock);
            if (m_threshold < 0) TakeLevel(Level::Info);
            SettleGate();
        }
        Lock files(m_fileLock);
        m_drainScheduled = false;
        WriteQueued(kSharedLockWaitMs, true);
    }

    void ReportEnding() { m_endingReported = true; }

    bool Off() const { return m_threshold == static_cast<int>(Level::Off); }

    void Close() {
        Flush();
        Lock files(m_fileLock);
        Lock queue(m_queueLock);
        m_files.Close();
        m_open = false;
        m_threshold = -1;
        m_early.clear();
        m_queue.clear();
        m_gate.Reset();
        m_earlyDropped = m_queueDropped = 0;
        m_path.clear();
        m_runsPath.clear();
    }

    std::wstring Path() {
        Lock queue(m_queueLock);
        return m_path;
    }

    void FromCrash(const std::string& message) {
        if (!m_open) return;
        const GateLine line = MakeLine(Level::Error, "crash", message);
        if (!LockWithin(m_fileLock, 2000)) {
            // A thread stopped while writing the file: write the line on a handle of its own.
            if (m_threshold != static_cast<int>(Level::Off)) WriteAlone(line);
            return;
        }
        if (LockWithin(m_queueLock, 1000)) {
            if (m_threshold < 0) TakeLevel(Level::Info);
            if (Passes(Level::Error, static_cast<Level>(static_cast<int>(m_threshold))))
                Admit(line);
            ::LeaveCriticalSection(&m_queueLock);
            WriteQueued(kCrashSharedLockWaitMs, true);
        } else if (m_threshold != static_cast<int>(Level::Off)) {
            WriteAlone(line);
        }
        ::LeaveCriticalSection(&m_fileLock);
    }

  private:
    Log() {
        ::InitializeCriticalSection(&m_queueLock);
        ::InitializeCriticalSection(&m_fileLock);
    }

    // Under the queue lock: through the gate into the queue.
    void Admit(const GateLine& line) {
        m_gate.Offer(line, m_passed);
        for (GateLine& passed : m_passed) Queue(std::move(passed));
        m_passed.clear();
    }

    // Under the queue lock.
    void SettleGate() {
        m_gate.Settle(detail::Now(), ::GetTickCount64(), m_passed);
        for (GateLine& passed : m_passed) Queue(std::move(passed));
        m_passed.clear();
    }

    // Under the queue lock.
    void Queue(GateLine line) {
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
        for (const GateLine& kept : m_early) {
            if (Passes(kept.level, threshold)) Admit(kept);
        }
        m_early.clear();
        if (m_earlyDropped > 0 && Passes(Level::Error, threshold)) {
            GateLine notice = MakeLine(Level::Error, "log",
                                       GroupedNumber(m_earlyDropped) +
                                           " lines of the start were not kept: too many before "
                                           "the level was known");
            notice.exempt = true;
            Admit(notice);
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
        AwaitPlayerFolders();  // for the lines that show a path
        Lock files(m_fileLock);
        // Lines queued from here on are in this batch or wake another request.
        m_drainScheduled = false;
        WriteQueued(kSharedLockWaitMs, false);
    }

    // Under the file lock.
    void WriteQueued(DWORD lockWaitMs, bool final) {
        std::vector<GateLine> batch;
        size_t dropped = 0;
        {
            Lock queue(m_queueLock);
            batch.swap(m_queue);
            dropped = std::exchange(m_queueDropped, 0);
        }
        if (dropped > 0) {
            GateLine notice =
                MakeLine(Level::Error, "log",
                         GroupedNumber(dropped) + " lines were dropped: the disk did not keep up");
            notice.exempt = true;
            batch.push_back(std::move(notice));
        }
        if (batch.empty() && !final) return;
        m_files.Write(batch, lockWaitMs, final);
        if (m_files.Dead()) m_dead = true;
    }

    // Under the file lock, or where it cannot be had: the line goes to both files on handles
    // of its own.
    void WriteAlone(const GateLine& line) {
        const std::string text = m_files.Format(line);
        LogFiles::AppendAlone(m_path, text);
        LogFiles::AppendAlone(m_runsPath, text);
    }

    static void AtExit() {
        Log& log = Instance();
        if (!log.m_open) return;
        if (!log.m_endingReported)
            log.Emit(Level::Info, "app",
                     "the process ends through exit(); its status is not known here", true);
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
    std::vector<GateLine> m_early;  // before the level is known
    size_t m_earlyDropped = 0;
    LineGate m_gate;
    std::vector<GateLine> m_passed;  // what the gate lets through, on its way to the queue
    std::vector<GateLine> m_queue;   // to be written
    size_t m_queueDropped = 0;
    std::wstring m_path;
    std::wstring m_runsPath;
    LogFiles m_files;  // under the file lock
};

void EmitFormatted(Level level, const char* area, const char* format, va_list args) {
    if (!Log::Instance().Wants(level)) return;
    char text[kMaxMessage + 64];
    const size_t length = text::FormatV(text, sizeof(text), format ? format : "", args);
    const size_t used = std::min(length, sizeof(text) - 1);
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
    text::Format(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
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
                    std::string(key ? key : "") + ": " + LoggedPath(path) +
                        " not loaded: " + detail::AnsiToUtf8(why.data(), why.size()));
}

void SetLevel(const std::string& value) {
    Log::Instance().ApplyLevel(ParseLevel(value));
}

void ProcessEnding(int status, const char* reason) {
    char text[kMaxMessage + 64];
    const size_t length = text::Format(text, sizeof(text), "the launcher ends: %s; exit status %d",
                                       reason ? reason : "", status);
    const size_t used = std::min(length, sizeof(text) - 1);
    Log::Instance().Emit(Level::Info, "app", detail::AnsiToUtf8(text, used), true);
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
        // A cut-off path returns the full buffer size, so only a smaller length is complete. The
        // size doubles from 260 up to 33280 before giving up.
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
    // Only the last extension goes: tool.v2.exe gives tool.v2. A leading dot alone is kept.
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

// Creates at most two levels, the parent and the folder. Creation results are ignored, since it
// also fails for a folder that exists; the attributes decide.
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
    // Stops at the first byte of 0x80 or more. Plain ASCII is the same in UTF-8 and needs no
    // conversion.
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

void LogWithPath(Level level, const char* area, const std::string& text, const std::wstring& path) {
    Log::Instance().Emit(level, area, text + ToUtf8(path), false, text.size());
}

bool OpenLog() {
    return Log::Instance().Open();
}

// Skips Emit, which would leave the line to a thread pool that may not run again in a crashing
// process.
void LogFromCrash(const std::string& message) {
    Log::Instance().FromCrash(message);
}

void SetLineBudget(Budget budget) {
    Log::Instance().SetBudget(budget);
}

bool LogIsOff() {
    return Log::Instance().Off();
}

}  // namespace detail

}  // namespace diag
