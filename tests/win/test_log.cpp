// The log on disk: where it lies, what a line looks like, UTF-8, the level, turning over at
// 1 MiB, a folder that cannot be written, many threads at once, and what a real start of the
// launcher records with the sample skin and with a broken config.xml; the windows, browsers,
// page commands and hand-off of a whole run, with a secret planted everywhere a page or an
// address can put one.
#include <windows.h>
#include <process.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BrowserEvents.h"
#include "GameRun.h"
#include "ScriptHost.h"
#include "ChildProcess.h"
#include "Version.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "app/MainApp.h"
#include "app/portable/ConfigFile.h"
#include "browser/SimpleBrowser.h"
#include "diag/Internal.h"
#include "diag/Log.h"
#include "diag/PlayerFolders.h"
#include "diag/portable/LogTurnover.h"
#include "login/MainDlg.h"
#include "winlib/Text.h"
#include "winlib/Wnd.h"

namespace {

// Bytes are read in the ANSI code page here, while the log itself is UTF-8. Text expected in the
// log goes through Utf8 instead; mixing the two up shows only with characters beyond ASCII.
std::wstring Wide(const std::string& text) {
    return winlib::ToWide(text, CP_ACP);
}
std::string Utf8(const std::wstring& text) {
    return winlib::ToNarrow(text.data(), text.size(), CP_UTF8);
}

// True for folders as well as files, which the checks that no program folder was made rely on. A
// path that cannot be reached at all, such as one on an absent drive, also counts as not existing.
bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

using testfs::ReadAll;

// The sample skin is flat, one element per key, so its keys are its end tags but </config>.
long KeysOf(const std::string& config) {
    // Counts every "</" and takes one off for </config>. For <config><a>x</a><b>y</b></config>
    // that is 3 - 1 = 2. An empty text gives -1, so a config.xml that was not read can never match
    // a real number of keys.
    long ends = 0;
    for (size_t at = config.find("</"); at != std::string::npos; at = config.find("</", at + 2))
        ++ends;
    return ends - 1;
}

// A missing file has size 0, which passes any upper limit. A test that needs the file to be there
// must check that separately.
uint64_t SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The UTF-8 byte-order mark. The tests expect it as the first three bytes of each log file,
// turned-over files and the file of the runs included.
const char kBom[] = "\xEF\xBB\xBF";
// Planted in addresses, script arguments and the configuration. It must stay a text that the
// launcher would never write by itself, because the tests search the whole log for it and expect
// nothing.
const char kSecret[] = "S3CR3T-T0KEN";

// The lines of a log file, without the byte-order mark and the line ends.
std::vector<std::string> LinesOf(const std::string& content) {
    std::vector<std::string> lines;
    // A text shorter than three bytes compares unequal to the mark, so an empty file starts at 0
    // and gives no lines.
    size_t pos = content.compare(0, 3, kBom) == 0 ? 3 : 0;
    while (pos < content.size()) {
        const size_t end = content.find("\r\n", pos);
        // A tail without a line end is kept as a line of its own instead of being dropped, so a
        // line cut off in the middle of writing still reaches the WellFormed checks. A lone "\n"
        // does not split a line; PartsOf then refuses it.
        if (end == std::string::npos) {
            lines.push_back(content.substr(pos));
            break;
        }
        lines.push_back(content.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each part in a line of its own, in this order.
void ExpectStory(const std::string& log, const std::vector<std::string>& story) {
    // One pass forward through the lines. The loop steps past a line even when it matched, so two
    // parts can never be satisfied by the same line. Once a part is missing, the search has used
    // up all lines and every later part fails too: the first failure is the one to read.
    const std::vector<std::string> lines = LinesOf(log);
    size_t next = 0;
    for (const std::string& part : story) {
        bool found = false;
        for (; next < lines.size() && !found; ++next) found = Contains(lines[next], part);
        EXPECT_TRUE(found) << "missing or out of order: " << part << "\n" << log;
    }
}

// "2024-05-01 12:34:56.789 [4242] INFO  [area] message", taken apart.
struct LineParts {
    // Set last, when the whole line has been accepted. With ok false the other fields may already
    // be partly filled, so a caller that needs a sound line must look at ok first.
    bool ok = false;
    unsigned long processId = 0;
    std::string level, area, message;
};

LineParts PartsOf(const std::string& line) {
    LineParts parts;
    // 'd' stands for a digit and every other character for itself. The pattern is 25 characters
    // long, so after the loop `at` is 25, the first digit of the process id.
    const char* pattern = "dddd-dd-dd dd:dd:dd.ddd [";
    size_t at = 0;
    for (; pattern[at]; ++at) {
        if (at >= line.size()) return parts;
        if (pattern[at] == 'd' ? !isdigit(static_cast<unsigned char>(line[at]))
                               : line[at] != pattern[at])
            return parts;
    }
    // The first character that is no digit must be exactly the closing bracket. That refuses "[]"
    // and "[12a]" and makes sure std::stoul, which throws on text without a number, only gets
    // digits. For "[4242] " the id runs from 25 to 29.
    const size_t pidEnd = line.find("] ", at);
    if (pidEnd == std::string::npos || pidEnd == at ||
        line.find_first_not_of("0123456789", at) != pidEnd)
        return parts;
    parts.processId = std::stoul(line.substr(at, pidEnd - at));
    at = pidEnd + 2;
    // Levels are padded to six characters with the blank after them, so the areas line up: "ERROR
    // " has one blank, "INFO  " two. The level is compared with its blanks, and tests that search
    // for "INFO  [" need both of them.
    parts.level = line.substr(at, 6);
    if (parts.level != "ERROR " && parts.level != "INFO  " && parts.level != "DEBUG ") return parts;
    at += 6;
    const size_t areaEnd = line.find("] ", at);
    // The level just matched six characters, so `at` cannot lie past the end of the line. The area
    // ends at the first "] " after it; the message may hold brackets of its own.
    if (line.compare(at, 1, "[") != 0 || areaEnd == std::string::npos) return parts;
    parts.area = line.substr(at + 1, areaEnd - at - 1);
    parts.message = line.substr(areaEnd + 2);
    // LinesOf has split at "\r\n" already, so a carriage return or line feed still inside means
    // that a message broke its line.
    parts.ok = line.find_first_of("\r\n") == std::string::npos;
    return parts;
}

bool WellFormed(const std::string& line) {
    return PartsOf(line).ok;
}

// An environment variable set for this process and the programs it starts, restored after.
class EnvOverride {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // literals. Overrides may be nested, as in AFolderThatCannotBeWrittenMeansNoLogAndNoFailure:
    // each puts back what it found, so the inner one must end first.
    EnvOverride(const wchar_t* name, const std::wstring& value) : m_name(name) {
        wchar_t old[32768];
        const DWORD length = ::GetEnvironmentVariableW(name, old, 32768);
        // Windows returns 0 for an unset variable and for an empty one, so both are restored as
        // unset. A length of 32768 or more would mean that the value did not fit the buffer.
        m_had = length > 0 && length < 32768;
        if (m_had) m_old.assign(old, length);
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    // A null value removes the variable, which is how one that was not there before is restored.
    ~EnvOverride() { ::SetEnvironmentVariableW(m_name, m_had ? m_old.c_str() : nullptr); }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

  private:
    const wchar_t* m_name;
    std::wstring m_old;
    bool m_had = false;
};

// Every test gets its own local application data folder; the log is closed after it.
class LogTest : public ::testing::Test {
  protected:
    // The variable is changed before any test calls diag::Start, so the log lands in this folder
    // and not in the real one of the person running the tests.
    void SetUp() override {
        m_data = std::make_unique<testfs::WorkingFolder>("logtest");
        m_appData = Wide(m_data->Path("appdata"));
        ::CreateDirectoryW(m_appData.c_str(), nullptr);
        m_env = std::make_unique<EnvOverride>(L"LOCALAPPDATA", m_appData);
    }
    void TearDown() override {
        // Closing comes first, while the folder and the variable still stand. The budget is set
        // back because LiftBudget changes it for the whole process, and the next test would
        // otherwise run without limits.
        diag::Close();
        diag::detail::SetLineBudget(diag::Budget());
        m_env.reset();
        m_data.reset();
    }
    // The suffix picks one file of the set: L".1.log" gives test_log.1.log, the newest of the
    // older files, and L".3.log" the oldest. Without an argument it is the current file.
    std::wstring LogFile(const wchar_t* suffix = L".log") const {
        return m_appData + L"\\test_log\\logs\\test_log" + suffix;
    }
    std::wstring RunsFile() const { return LogFile(L"-runs.log"); }
    // For tests that fill the files on purpose, faster than any area may.
    static void LiftBudget() { diag::detail::SetLineBudget(diag::Budget{0, 0}); }
    // Reads only the current file, not the ones turned over before it. Lines are written in the
    // background, so call diag::Flush or diag::Close first.
    std::vector<std::string> Written() const { return LinesOf(ReadAll(LogFile())); }

    std::unique_ptr<testfs::WorkingFolder> m_data;
    std::wstring m_appData;
    std::unique_ptr<EnvOverride> m_env;
};

TEST_F(LogTest, LiesUnderLocalAppDataNamedAfterTheProgram) {
    diag::Start();
    EXPECT_EQ(LogFile(), diag::LogFilePath());
    EXPECT_FALSE(Exists(m_appData + L"\\test_log"))
        << "nothing is written before the level is known";
    // An empty level acts as "info". Setting any level ends the time in which lines are only kept
    // in memory; the kept start lines go out ahead of "hello", which is why they are expected at
    // the front.
    diag::SetLevel("");
    diag::Info("test", "hello");
    diag::Flush();
    ASSERT_TRUE(Exists(LogFile()));
    const std::vector<std::string> lines = Written();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_TRUE(WellFormed(line)) << line;
        // Both the process id and the form are checked on every line, so a line of another process
        // in this folder would fail the test too.
        EXPECT_EQ(::GetCurrentProcessId(), PartsOf(line).processId) << line;
    }
    EXPECT_TRUE(Contains(lines.front(), "INFO  [start] launcher ")) << lines.front();
    EXPECT_TRUE(Contains(lines.back(), "INFO  [test] hello")) << lines.back();
}

TEST_F(LogTest, StartLinesNameVersionSystemAndFolders) {
    // A current directory whose name the ANSI code page may lack: the log still names it, below
    // the local application data folder by that folder's name.
    const std::wstring odd = m_appData + L"\\\u65E5\u672C-\u00E9";
    // Asserted because the later search for this name would mean nothing if the folder could not
    // be made or entered.
    ASSERT_TRUE(::CreateDirectoryW(odd.c_str(), nullptr));
    ASSERT_TRUE(::SetCurrentDirectoryW(odd.c_str()));
    diag::Start();
    diag::SetLevel("info");
    diag::Flush();
    const std::string log = ReadAll(LogFile());
    // The mark must be at position 0, not merely somewhere in the file.
    EXPECT_EQ(0u, log.find(kBom));
    EXPECT_TRUE(Contains(log, std::string("launcher ") + LAUNCHER_VERSION + " (" + LAUNCHER_ARCH +
                                  " build) starts, process " +
                                  std::to_string(::GetCurrentProcessId())))
        << log;
    EXPECT_TRUE(Contains(log, "[start] Windows ")) << log;
    EXPECT_TRUE(Contains(log, "ANSI code page " + std::to_string(::GetACP()))) << log;
    EXPECT_TRUE(Contains(log, ", UI language ")) << log;
    EXPECT_TRUE(Contains(log, ", local time UTC")) << log;
    // The line end belongs to the expected text here and in the program folder check below;
    // without it a longer path that only begins this way would pass.
    EXPECT_TRUE(Contains(
        log, "[start] current directory %LOCALAPPDATA%\\" + Utf8(L"\u65E5\u672C-\u00E9") + "\r\n"))
        << log;
    wchar_t exe[MAX_PATH];
    std::wstring folder(exe, ::GetModuleFileNameW(nullptr, exe, MAX_PATH));
    // Cuts the program's name and the last backslash off, as the log names the folder without a
    // closing backslash.
    folder.resize(folder.find_last_of(L'\\'));
    EXPECT_TRUE(Contains(log, "[start] program folder " + Utf8(folder) + "\r\n")) << log;
}

TEST_F(LogTest, AnsiMessagesAreWrittenAsUtf8) {
    // Text of the system's code page with characters beyond ASCII.
    const std::wstring wide = L"caf\u00E9 \u4E2D\u6587";
    char ansi[64] = "";
    ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi, sizeof(ansi), nullptr, nullptr);
    // Where the code page lacks all three characters, the message would be plain ASCII and prove
    // nothing. On code page 1252 only the two Chinese characters become question marks, and the
    // test still has its é.
    ASSERT_NE(std::string(ansi), "caf? ??") << "the code page has none of these characters";
    diag::Start();
    diag::SetLevel("");
    diag::Info("text", "%s", ansi);
    diag::Flush();
    const std::string log = ReadAll(LogFile());
    // Compared with what the ANSI text converts back to, not with `wide`: characters the code page
    // lacks were lost before the log ever saw them.
    EXPECT_TRUE(Contains(log, "[text] " + Utf8(Wide(ansi)) + "\r\n")) << log;
    // With this flag the conversion fails and returns 0 on any invalid sequence, so one wrong byte
    // anywhere in the file is enough to fail.
    EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, log.data(),
                                    static_cast<int>(log.size()), nullptr, 0),
              0)
        << "the whole file is valid UTF-8";
}

// A value of log_level and the levels whose lines must then be in the file.
struct LevelCase {
    const char* value;
    bool error, info, debug;
};

TEST_F(LogTest, TheLevelFiltersKeptAndLaterLines) {
    // "off" has to stay first: its check that no folder was made holds only while no earlier case
    // has created one, and between the cases just the log file is deleted. An unknown word and an
    // empty value both act as "info".
    const LevelCase cases[] = {
        {"off", false, false, false}, {"error", true, false, false}, {"info", true, true, false},
        {"debug", true, true, true},  {"loud", true, true, false},   {"", true, true, false},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.value);
        ::DeleteFileW(LogFile().c_str());
        // Each case is a whole life of the log, from Start to Close. The early lines are logged
        // before the level is known and must be filtered by it just like the late ones.
        diag::Start();
        diag::Error("t", "early error");
        diag::Info("t", "early info");
        diag::Debug("t", "early debug");
        diag::SetLevel(c.value);
        EXPECT_EQ(c.debug, diag::Enabled(diag::Level::Debug));
        diag::Error("t", "late error");
        diag::Info("t", "late info");
        diag::Debug("t", "late debug");
        // Close also writes out what is still waiting, so the file can be read at once without a
        // Flush.
        diag::Close();
        const std::string log = ReadAll(LogFile());
        for (const char* when : {"early", "late"}) {
            EXPECT_EQ(c.error, Contains(log, std::string("ERROR [t] ") + when + " error")) << log;
            EXPECT_EQ(c.info, Contains(log, std::string("INFO  [t] ") + when + " info")) << log;
            EXPECT_EQ(c.debug, Contains(log, std::string("DEBUG [t] ") + when + " debug")) << log;
        }
        if (!c.error) {
            EXPECT_FALSE(Exists(m_appData + L"\\test_log")) << "off creates nothing";
        }
    }
}

// A process can end before its configuration is read. ProcessEnding then lets the kept lines out
// at "info" and has them on disk when it returns; the test reads the file with neither SetLevel,
// Flush nor Close.
TEST_F(LogTest, WithoutALevelTheKeptLinesGoOutAtInfo) {
    diag::Start();
    diag::Info("t", "kept info");
    diag::Debug("t", "kept debug");
    diag::ProcessEnding(1, "the hand-off");
    const std::string log = ReadAll(LogFile());
    EXPECT_TRUE(Contains(log, "INFO  [t] kept info")) << log;
    EXPECT_FALSE(Contains(log, "kept debug")) << log;
    EXPECT_TRUE(Contains(log, "INFO  [app] the launcher ends: the hand-off; exit status 1\r\n"))
        << log;
}

TEST_F(LogTest, LinesAreWrittenWithoutBeingAsked) {
    diag::Start();
    diag::SetLevel("");
    diag::Info("t", "written in the background");
    // Polls for up to 10 seconds. A Flush here would write the line itself and hide a background
    // writer that never wakes up.
    const DWORD until = ::GetTickCount() + 10000;
    while (!Contains(ReadAll(LogFile()), "written in the background") && ::GetTickCount() < until)
        ::Sleep(20);
    EXPECT_TRUE(Contains(ReadAll(LogFile()), "written in the background"));
}

TEST_F(LogTest, TurnsOverAtOneMebibyteKeepingThreeOlderFiles) {
    diag::Start();
    diag::SetLevel("");
    // 4,800 lines in a tight loop would otherwise run into the budget, and the gaps would look
    // like lost lines.
    LiftBudget();
    const std::string padding(1000, 'x');
    const int count = 4800;  // about 4.8 MB: more than four files' worth
    // With a four-digit process id a line takes 44 bytes up to the message, 12 for the number,
    // 1,000 of padding and 2 for the line end: 1,058 bytes, about 991 to a file. The 4,800 lines
    // need four turn-overs, so roughly the first 991 are gone and the rest lie in the four files.
    for (int i = 0; i < count; ++i) diag::Info("fill", "line %06d %s", i, padding.c_str());
    diag::Flush();
    EXPECT_FALSE(Exists(LogFile(L".4.log")));
    // Oldest to newest: the numbers run on without a gap, and the last line is in the current
    // file.
    int expected = -1;
    for (const wchar_t* suffix : {L".3.log", L".2.log", L".1.log", L".log"}) {
        SCOPED_TRACE(Utf8(suffix));
        ASSERT_TRUE(Exists(LogFile(suffix)));
        const uint64_t size = SizeOf(LogFile(suffix));
        // Also passes for size 0, hence the check just before that the file exists.
        EXPECT_LE(size, 1024u * 1024u);
        if (std::wstring(suffix) != L".log") {
            // A file turns over only when the next line no longer fits, so less than one line,
            // about 1,058 bytes, may be left free at its end. The current file is exempt, as it is
            // still filling.
            EXPECT_GT(size, 1024u * 1024u - 1100u);
        }
        const std::string content = ReadAll(LogFile(suffix));
        EXPECT_EQ(0u, content.find(kBom));
        for (const std::string& line : LinesOf(content)) {
            ASSERT_TRUE(WellFormed(line)) << line.substr(0, 80);
            int n = -1;
            // Start lines carry no number and are passed over.
            if (std::sscanf(PartsOf(line).message.c_str(), "line %d", &n) != 1) continue;
            // The first number found is taken as it is, since the oldest lines have been turned
            // out. From there on, and across the file borders, each number must be one more than
            // the last.
            if (expected >= 0) {
                ASSERT_EQ(expected, n);
            }
            expected = n + 1;
        }
    }
    // The last line is number 4,799, so 4,800 would come next. This also fails if no numbered line
    // was found at all.
    EXPECT_EQ(count, expected);
}

// ---- Files another program holds, two launchers at once, floods and the file of the runs.

// Another program's handle on a log file: reading and writing shared, deletion not, as many
// viewers open a log.
class HeldOpen {
  public:
    // Without FILE_SHARE_DELETE Windows refuses to rename or delete the file while this handle is
    // open, yet the log can go on writing to it. OPEN_EXISTING needs the file to be there already,
    // so callers check Holds.
    explicit HeldOpen(const std::wstring& path)
        : m_file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() { Release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool Holds() const { return m_file != INVALID_HANDLE_VALUE; }
    // May be called more than once: the tests let go early and the destructor calls it again.
    void Release() {
        if (Holds()) ::CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE m_file;
};

const std::string kPadding(1000, 'x');

// Lines of about 1 KB, numbered.
void Fill(int from, int to) {
    // Runs from `from` up to but not including `to`, so that Fill(0, 900) and Fill(900, 1500) join
    // without a gap or a repeat.
    for (int i = from; i < to; ++i) diag::Info("fill", "line %06d %s", i, kPadding.c_str());
}

// The numbers of a file's "line N" lines, in their order.
std::vector<int> NumbersIn(const std::string& content) {
    std::vector<int> numbers;
    for (const std::string& line : LinesOf(content)) {
        int n = -1;
        if (std::sscanf(PartsOf(line).message.c_str(), "line %d", &n) == 1) numbers.push_back(n);
    }
    return numbers;
}

// The number that starts a message: "1,234 lines ..." is 1234.
uint64_t LeadingNumber(const std::string& message) {
    // Commas are skipped as thousands separators, and the first other character that is no digit
    // ends the number. A message that starts with no digit gives 0, so it adds nothing to a sum.
    std::string digits;
    for (char c : message) {
        if (c == ',') continue;
        if (!isdigit(static_cast<unsigned char>(c))) break;
        digits += c;
    }
    return digits.empty() ? 0 : std::stoull(digits);
}

// What the lines of `area` whose message contains `says` count, added up.
uint64_t Counted(const std::string& content, const std::string& area, const std::string& says) {
    // The number stands after `says` when the message begins with it, and otherwise at the start
    // of the message. "the previous line repeated 99 times" counts 99, and "1,234 lines of
    // [browser] dropped" counts 1234. Several such lines add up, because the log may report in
    // parts.
    uint64_t total = 0;
    for (const std::string& line : LinesOf(content)) {
        const LineParts parts = PartsOf(line);
        if (parts.area != area) continue;
        const size_t at = parts.message.find(says);
        if (at != std::string::npos)
            total += LeadingNumber(at == 0 ? parts.message.substr(says.size()) : parts.message);
    }
    return total;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    // Binary, so that "\r\n" reaches the file as it is and not as "\r\r\n". What the file held
    // before is replaced.
    std::ofstream(Utf8(path).c_str(), std::ios::binary) << bytes;
}

std::string OlderFile(int n) {
    // The number in the text marks each file, so that a test can tell afterwards which one moved
    // where.
    return std::string(kBom) + "2024-05-01 09:00:00.000 [1] INFO  [t] older file " +
           std::to_string(n) + "\r\n";
}

// A viewer holds the current file, or an older one, the way the review found them: the
// older files stay as they are, the current one stays within its reserve and counts the lines
// it could not take, and the files turn over once the viewer lets go.
TEST_F(LogTest, AFileHeldWithoutSharingDeletionStopsTheTurnOverAndNoFileIsLost) {
    const std::wstring logs = m_appData + L"\\test_log\\logs";
    // Each place in the chain is held once. A held .2.log must also stop .log and .1.log from
    // moving, or the files would be left half renamed.
    for (const wchar_t* held : {L".log", L".1.log", L".2.log"}) {
        SCOPED_TRACE(Utf8(held));
        ::CreateDirectoryW((m_appData + L"\\test_log").c_str(), nullptr);
        ::CreateDirectoryW(logs.c_str(), nullptr);
        for (const wchar_t* suffix : {L".log", L".1.log", L".2.log", L".3.log", L"-runs.log"})
            ::DeleteFileW(LogFile(suffix).c_str());
        // Entry 0 is only a filler, so that index n is the file with the number n.
        const wchar_t* older[] = {L"", L".1.log", L".2.log", L".3.log"};
        for (int n = 1; n <= 3; ++n) WriteBytes(LogFile(older[n]), OlderFile(n));
        diag::Start();
        diag::SetLevel("");
        LiftBudget();
        // 900 lines of about 1,058 bytes are some 952,000 bytes, still short of a turn-over. The
        // viewer can then open the files before the first attempt to move them.
        Fill(0, 900);
        diag::Flush();
        ASSERT_LT(SizeOf(LogFile()), diag::kRotateAt);

        HeldOpen viewer(LogFile(held));
        ASSERT_TRUE(viewer.Holds());
        // 1,500 lines would need about 1.59 MB, so the limit is reached while the viewer holds its
        // file.
        Fill(900, 1500);
        diag::Flush();
        // All three, not only the held one: when one step of the turn-over cannot be done, none
        // may be left done.
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(OlderFile(n), ReadAll(LogFile(older[n]))) << n;
        const std::string full = ReadAll(LogFile());
        // The reserve is the room past the turn-over limit. The log can still say there that it
        // could not turn over and how many lines it left out.
        EXPECT_LE(full.size(), diag::kRotateAt + diag::kReserve);
        EXPECT_GT(full.size(), diag::kRotateAt - 1100);
        const std::vector<int> numbers = NumbersIn(full);
        // The numbers must be 0, 1, 2 and so on with no hole: what was left out is the end of the
        // fill, never a line in its middle.
        for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(static_cast<int>(i), numbers[i]);
        // Written and counted lines must make up all 1,500. If 990 had found room, the counts in
        // the [log] lines would have to add up to 510.
        EXPECT_EQ(1500 - numbers.size(), Counted(full, "log", " lines were not written"))
            << "each line not written is counted";
        EXPECT_TRUE(Contains(full, "ERROR [log] ")) << full.substr(full.size() - 400);
        // The message names the file that was held, not just the current one, and 32 is Windows'
        // error for a sharing violation.
        EXPECT_TRUE(Contains(
            full, "not written: the file could not turn over: test_log" + Utf8(held) + ": 32 ("))
            << full.substr(full.size() - 400);

        viewer.Release();
        // Nothing has to be restarted: the next lines after the viewer lets go bring the turn-over
        // about.
        Fill(1500, 1600);
        diag::Close();
        const std::string turned = ReadAll(LogFile(L".1.log"));
        // Byte for byte, so the lines about the failed turn-over move along with the file they
        // stand in.
        EXPECT_TRUE(full == turned)
            << "the full file turned over whole: " << full.size() << " " << turned.size() << "\n"
            << turned.substr(turned.size() - std::min<size_t>(turned.size(), 600));
        // Each older file moved up one place: 1 to .2.log, 2 to .3.log, and the old third file is
        // gone.
        EXPECT_EQ(OlderFile(1), ReadAll(LogFile(L".2.log")));
        EXPECT_EQ(OlderFile(2), ReadAll(LogFile(L".3.log")));
        EXPECT_FALSE(Exists(LogFile(L".4.log")));
        const std::vector<int> fresh = NumbersIn(ReadAll(LogFile()));
        // Exactly the 100 lines logged since, with none of them appended to the full file.
        ASSERT_EQ(100u, fresh.size());
        EXPECT_EQ(1500, fresh.front());
        EXPECT_EQ(1599, fresh.back());
    }
}

// More than a file's worth in one batch: the lines kept until the level is known, after a
// current file that is nearly full. The files turn over as often as the batch needs.
TEST_F(LogTest, ABatchOfMoreThanAFileTurnsOverAsOftenAsItNeeds) {
    ::CreateDirectoryW((m_appData + L"\\test_log").c_str(), nullptr);
    ::CreateDirectoryW((m_appData + L"\\test_log\\logs").c_str(), nullptr);
    std::string nearlyFull = kBom;
    // Ends at the first size within 8,000 bytes of the limit, so a few more lines fit before the
    // first turn-over.
    while (nearlyFull.size() < diag::kRotateAt - 8000)
        nearlyFull += "2024-05-01 09:00:00.000 [1] INFO  [t] " + kPadding + "\r\n";
    WriteBytes(LogFile(), nearlyFull);
    diag::Start();
    // Lifted before the lines are logged; they are only kept in memory at this point, but should
    // not be held back by the budget either.
    LiftBudget();
    const std::string longer(1900, 'y');
    // At about 1,958 bytes each, 990 lines are some 1.94 MB. A few fill up the old file, about 535
    // the next, and the rest go into a third: two turn-overs.
    const int count = 990;  // with the start lines, as many as are kept before the level
    for (int i = 0; i < count; ++i) diag::Info("fill", "line %06d %s", i, longer.c_str());
    // Lets all kept lines go in a single batch, which is the case under test.
    diag::SetLevel("");
    diag::Flush();
    std::vector<int> numbers;
    for (const wchar_t* suffix : {L".3.log", L".2.log", L".1.log", L".log"}) {
        const std::string content = ReadAll(LogFile(suffix));
        EXPECT_FALSE(Contains(content, "not written")) << Utf8(suffix);
        EXPECT_LE(content.size(), diag::kRotateAt) << Utf8(suffix);
        for (int n : NumbersIn(content)) numbers.push_back(n);
    }
    ASSERT_EQ(static_cast<size_t>(count), numbers.size());
    for (int i = 0; i < count; ++i) ASSERT_EQ(i, numbers[i]);
    // Only the beginning is compared, since lines of the batch were added to this file before it
    // moved. It went from .log to .1.log to .2.log, one step for each turn-over.
    EXPECT_EQ(0, ReadAll(LogFile(L".2.log")).compare(0, nearlyFull.size(), nearlyFull))
        << "two turn-overs in the one batch";
}

// A copy of this program that logs `count` numbered lines once the test says go, as a
// second launcher would beside the first.
int RunWriter(int count, const std::string& go) {
    diag::Start();
    diag::SetLevel("");
    diag::detail::SetLineBudget(diag::Budget{0, 0});
    // The test creates the event before it starts the writers, so a missing one is a failure with
    // a status of its own. The start lines are already logged here; the test waits for them before
    // it gives the signal.
    HANDLE event = ::OpenEventA(SYNCHRONIZE, FALSE, go.c_str());
    if (!event) return 3;
    ::WaitForSingleObject(event, 60000);
    ::CloseHandle(event);
    // In small batches, as a launcher writes, so that the two take turns at the files.
    for (int from = 0; from < count; from += 20) {
        Fill(from, std::min(from + 20, count));
        diag::Flush();
    }
    // Writes out the rest and adds the closing line that the test looks for in the file of the
    // runs.
    diag::ProcessEnding(0, "the writer is done");
    return 0;
}

TEST_F(LogTest, TwoLaunchersAtOnceLoseNothingOfFourFilesWorth) {
    // 3,600 lines of about 1,060 bytes: nearly all that the four files hold.
    const int count = 1800;
    // The process id keeps two runs of this test program at the same time from sharing an event.
    const std::string go = "test_log-go-" + std::to_string(::GetCurrentProcessId());
    // A manual-reset event (the TRUE): one SetEvent lets both writers go. An auto-reset event
    // would release only one of them.
    winlib::KernelHandle event(::CreateEventA(nullptr, TRUE, FALSE, go.c_str()));
    ASSERT_TRUE(event);
    wchar_t self[MAX_PATH];
    const std::wstring exe(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH));
    PROCESS_INFORMATION writers[2]{};
    for (PROCESS_INFORMATION& writer : writers) {
        // CreateProcessW may write into the command line it is given, so it gets a string of its
        // own and not a constant.
        std::wstring command =
            L"\"" + exe + L"\" --log-writer=" + std::to_wstring(count) + L" --go=" + Wide(go);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        ASSERT_TRUE(::CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &writer));
    }
    // Both have started their logs before either writes its lines.
    const std::string first = "starts, process " + std::to_string(writers[0].dwProcessId) + "\r\n";
    const std::string second = "starts, process " + std::to_string(writers[1].dwProcessId) + "\r\n";
    // Waits up to 30 seconds and then gives the signal anyway; a writer that never came shows up
    // in the checks below.
    for (int i = 0; i < 600; ++i) {
        const std::string log = ReadAll(LogFile());
        if (Contains(log, first) && Contains(log, second)) break;
        ::Sleep(50);
    }
    ::SetEvent(event);
    for (PROCESS_INFORMATION& writer : writers)
        EXPECT_EQ(0u, testproc::ExitStatusOf(writer, 300000));

    std::map<unsigned long, std::vector<int>> seen;
    // One counter for each line number of each writer. Only these two process ids get an entry, so
    // a line from anyone else is caught below.
    for (PROCESS_INFORMATION& writer : writers) seen[writer.dwProcessId].assign(count, 0);
    for (const wchar_t* suffix : {L".3.log", L".2.log", L".1.log", L".log"}) {
        SCOPED_TRACE(Utf8(suffix));
        EXPECT_LE(SizeOf(LogFile(suffix)), diag::kRotateAt + diag::kReserve);
        for (const std::string& line : LinesOf(ReadAll(LogFile(suffix)))) {
            const LineParts parts = PartsOf(line);
            ASSERT_TRUE(parts.ok) << line.substr(0, 80);
            int n = -1;
            if (std::sscanf(parts.message.c_str(), "line %d", &n) != 1) continue;
            ASSERT_EQ(1u, seen.count(parts.processId)) << line.substr(0, 80);
            ASSERT_TRUE(n >= 0 && n < count) << line.substr(0, 80);
            ++seen[parts.processId][n];
        }
    }
    for (const auto& [pid, numbers] : seen) {
        SCOPED_TRACE(pid);
        // Exactly once each: 0 would be a lost line and 2 one written twice, for instance by both
        // processes turning the files over at the same moment.
        EXPECT_EQ(static_cast<size_t>(count), std::count(numbers.begin(), numbers.end(), 1))
            << "lines of this writer lost or doubled";
    }
    const std::string runs = ReadAll(RunsFile());
    for (PROCESS_INFORMATION& writer : writers) {
        EXPECT_TRUE(Contains(runs, "[" + std::to_string(writer.dwProcessId) +
                                       "] INFO  [app] the launcher ends: the writer is done"))
            << runs;
    }
}

// The review's floods: a page that calls one command in a loop, and F5 held on the error
// page, two lines taking turns.
TEST_F(LogTest, AFloodIsFoldedAndBudgetedAndCannotPushTheStartLinesOut) {
    diag::Start();
    diag::SetLevel("");
    // Two kinds of flood. The first repeats one line and can be folded; the second alternates two
    // lines, so no line equals the one before it and only the budget can hold it back.
    const int loop = 100000, refreshes = 5000;
    for (int i = 0; i < loop; ++i) diag::Info("page", "page command home, 0 arguments: ran");
    for (int i = 0; i < refreshes; ++i) {
        diag::Error("browser", "navigation to http://127.0.0.1:9/login.html failed: status 0x1");
        diag::Info("browser", "the error page is shown");
    }
    // Ends any running count of repeated or dropped lines, so that the sums below come out
    // complete.
    diag::ProcessEnding(0, "the floods are over");
    diag::Close();
    EXPECT_FALSE(Exists(LogFile(L".1.log"))) << "nothing was turned out";
    const std::string log = ReadAll(LogFile());
    // 110,000 lines were logged; under 64 KB shows that folding and budget worked, and leaves the
    // start lines far from being turned out.
    EXPECT_LT(log.size(), 64u * 1024u);
    const std::vector<std::string> lines = LinesOf(log);
    size_t homes = 0, browser = 0;
    for (const std::string& line : lines) {
        const LineParts parts = PartsOf(line);
        EXPECT_TRUE(parts.ok) << line;
        homes += parts.message == "page command home, 0 arguments: ran";
        browser += parts.area == "browser";
    }
    // Nothing disappears silently: the lines written plus the repeats reported must be 100,000.
    EXPECT_EQ(static_cast<uint64_t>(loop),
              homes + Counted(log, "page", "the previous line repeated "))
        << log;
    // 5,000 rounds of two lines are 10,000, each either written or counted in a "dropped" line.
    EXPECT_EQ(2u * refreshes, browser + Counted(log, "log", "lines of [browser] dropped")) << log;
    EXPECT_GE(browser, 100u) << "a burst of them is written";
    ExpectStory(log, {
                         "INFO  [start] launcher ",
                         "INFO  [page] page command home, 0 arguments: ran",
                         "INFO  [page] the previous line repeated ",
                         "ERROR [browser] navigation to http://127.0.0.1:9/login.html failed",
                         "ERROR [log] ",
                         "INFO  [app] the launcher ends: the floods are over; exit status 0",
                     });
    const std::string runs = ReadAll(RunsFile());
    EXPECT_TRUE(Contains(runs, "INFO  [start] launcher ")) << runs;
    EXPECT_TRUE(Contains(runs, "INFO  [app] the launcher ends: the floods are over")) << runs;
    // The file of the runs takes lines of a few areas only, so no flood of page or browser lines
    // can fill it.
    EXPECT_FALSE(Contains(runs, "[page]")) << runs;
    EXPECT_FALSE(Contains(runs, "[browser]")) << runs;
}

// Runs that each write more than all four files hold: only the file of the runs still has
// the first run's start, its crash and its end.
TEST_F(LogTest, TheRunsFileKeepsTheStartCrashAndEndingLinesTheOtherFilesLost) {
    for (int run = 0; run < 3; ++run) {
        diag::Start();
        diag::SetLevel("");
        LiftBudget();
        // About 2.6 MB in each run. The two later runs write some 5.3 MB together, more than the 4
        // MiB of four files, and so push the first run out of them.
        Fill(0, 2500);
        if (run == 0) diag::detail::LogFromCrash("exception 0xC0000005 (access violation) at 0x1");
        diag::ProcessEnding(run, "a run of the test");
        diag::Close();
    }
    std::string main;
    for (const wchar_t* suffix : {L".3.log", L".2.log", L".1.log", L".log"})
        main += ReadAll(LogFile(suffix));
    ASSERT_FALSE(Contains(main, "[crash] exception 0xC0000005")) << "the first run is gone";
    const std::string runs = ReadAll(RunsFile());
    EXPECT_EQ(0u, runs.find(kBom));
    std::set<std::string> areas;
    for (const std::string& line : LinesOf(runs)) {
        EXPECT_TRUE(WellFormed(line)) << line;
        areas.insert(PartsOf(line).area);
    }
    // Compared as a whole set: the [fill] lines must be absent, and each of these three areas must
    // be there at least once.
    EXPECT_EQ((std::set<std::string>{"start", "crash", "app"}), areas);
    ExpectStory(runs, {
                          "INFO  [start] launcher ",
                          "INFO  [start] program folder ",
                          "ERROR [crash] exception 0xC0000005 (access violation) at 0x1",
                          "INFO  [app] the launcher ends: a run of the test; exit status 0",
                          "INFO  [start] launcher ",
                          "INFO  [app] the launcher ends: a run of the test; exit status 1",
                          "INFO  [start] launcher ",
                          "INFO  [app] the launcher ends: a run of the test; exit status 2",
                      });
}

TEST_F(LogTest, TheRunsFileIsCutAtItsOldestWholeLines) {
    const int runs = 150;  // about 80 KB of start and ending lines
    for (int run = 0; run < runs; ++run) {
        diag::Start();
        diag::SetLevel("");
        diag::ProcessEnding(run, "a short run");
        diag::Close();
    }
    const std::string content = ReadAll(RunsFile());
    // The limit is where the file gets cut, and kRunsKept what a cut leaves. The lower bound, half
    // of that, makes sure a cut does not throw nearly everything away.
    EXPECT_LE(content.size(), diag::kRunsLimit);
    EXPECT_GE(content.size(), diag::kRunsKept / 2);
    EXPECT_EQ(0u, content.find(kBom));
    std::vector<int> ends;
    for (const std::string& line : LinesOf(content)) {
        ASSERT_TRUE(WellFormed(line)) << line;
        int status = -1;
        if (std::sscanf(PartsOf(line).message.c_str(),
                        "the launcher ends: a short run; exit status %d", &status) == 1)
            ends.push_back(status);
    }
    ASSERT_FALSE(ends.empty());
    EXPECT_GT(ends.front(), 0) << "the oldest runs went";
    // The statuses are the numbers of the runs, so they must rise by one each time: a cut takes
    // from the front and leaves no hole further on.
    for (size_t i = 0; i < ends.size(); ++i) EXPECT_EQ(ends.front() + static_cast<int>(i), ends[i]);
    EXPECT_EQ(runs - 1, ends.back());

    // A file that grew far past its limit (another program held it, or someone wrote to it)
    // keeps its newest lines too.
    std::string grown = kBom;
    // A line is at most 58 bytes, so 3,000 of them make about 173 KB. The next run has to cut the
    // file by many lines at once, not by the little that one run adds.
    for (int n = 0; n < 3000; ++n)
        grown +=
            "2024-05-01 09:00:00.000 [1] INFO  [start] older run " + std::to_string(n) + "\r\n";
    WriteBytes(RunsFile(), grown);
    diag::Start();
    diag::SetLevel("");
    diag::ProcessEnding(0, "after the grown file");
    diag::Close();
    const std::string cut = ReadAll(RunsFile());
    EXPECT_LE(cut.size(), diag::kRunsLimit);
    EXPECT_EQ(0u, cut.find(kBom));
    const std::vector<std::string> lines = LinesOf(cut);
    // The first line left is the one at risk: a cut at a plain byte position would leave the rest
    // of a line there.
    for (const std::string& line : lines) EXPECT_TRUE(WellFormed(line)) << line;
    EXPECT_TRUE(Contains(cut, "older run 2999\r\n"));
    EXPECT_FALSE(Contains(cut, "older run 0\r\n"));
    // The new run's own lines must survive the cut that they cause.
    EXPECT_TRUE(Contains(lines.back(), "the launcher ends: after the grown file")) << lines.back();
}

TEST_F(LogTest, AFolderThatCannotBeWrittenMeansNoLogAndNoFailure) {
    // A file where the program's folder would be made.
    const std::wstring blocked = m_appData + L"\\blocked";
    std::ofstream(Utf8(blocked).c_str()) << "a file";
    // Three ways to fail: the folder's place is taken by a file, a parent on the path is a file,
    // and the drive cannot be expected to exist.
    for (const std::wstring& place :
         {blocked, blocked + L"\\deeper", std::wstring(L"Q:\\nowhere")}) {
        SCOPED_TRACE(Utf8(place));
        // Ends with each round, after the log is closed, and brings back the folder of the
        // fixture.
        EnvOverride env(L"LOCALAPPDATA", place);
        diag::Start();
        diag::SetLevel("debug");
        for (int i = 0; i < 100; ++i) diag::Error("t", "line %d", i);
        diag::ProcessEnding(0, "test");
        diag::Close();
        EXPECT_FALSE(Exists(place + L"\\test_log"));
    }
    EXPECT_EQ("a file", ReadAll(blocked));
    // Nothing was made anywhere else either.
    WIN32_FIND_DATAW found;
    // Lists the fixture's folder to show that the log did not fall back on another place or leave
    // a partly made folder there.
    HANDLE find = ::FindFirstFileW((m_appData + L"\\*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    std::vector<std::wstring> names;
    do {
        // Leaves out the entries "." and "..", which every listing of a folder includes.
        if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    EXPECT_EQ(std::vector<std::wstring>{L"blocked"}, names);
}

unsigned __stdcall LogFromThread(void* param) {
    // The number travels inside the pointer itself, so there is no variable that would have to
    // outlive the loop starting the threads.
    const int thread = static_cast<int>(reinterpret_cast<intptr_t>(param));
    for (int i = 0; i < 500; ++i) diag::Info("thread", "t%d n%d end", thread, i);
    return 0;
}

TEST_F(LogTest, LinesFromManyThreadsArriveWholeAndOnce) {
    diag::Start();
    diag::SetLevel("");
    LiftBudget();
    HANDLE threads[4];
    for (int t = 0; t < 4; ++t) {
        // _beginthreadex sets the C runtime up for the thread and, unlike _beginthread, leaves the
        // handle to the caller, who waits on it and closes it.
        threads[t] = reinterpret_cast<HANDLE>(
            ::_beginthreadex(nullptr, 0, &LogFromThread,
                             reinterpret_cast<void*>(static_cast<intptr_t>(t)), 0, nullptr));
        ASSERT_NE(nullptr, threads[t]);
    }
    ::WaitForMultipleObjects(4, threads, TRUE, 30000);
    for (HANDLE thread : threads) ::CloseHandle(thread);
    diag::Flush();
    // A counter for each line of each thread. Every one must end at exactly 1; the order between
    // the threads is left open.
    std::vector<std::vector<int>> seen(4, std::vector<int>(500, 0));
    for (const std::string& line : Written()) {
        ASSERT_TRUE(WellFormed(line)) << line;
        int t = -1, n = -1;
        if (std::sscanf(PartsOf(line).message.c_str(), "t%d n%d end", &t, &n) == 2) {
            ASSERT_TRUE(t >= 0 && t < 4 && n >= 0 && n < 500) << line;
            ++seen[t][n];
        }
    }
    for (int t = 0; t < 4; ++t)
        for (int n = 0; n < 500; ++n) ASSERT_EQ(1, seen[t][n]) << "t" << t << " n" << n;
}

TEST_F(LogTest, AddressesReachTheLogWithoutQueryFragmentOrPassword) {
    const std::string secret = "S3CR3T-T0KEN";
    diag::Start();
    diag::SetLevel("debug");
    // Player name and password, query and fragment are all to go, and with them the second address
    // after the bar. Host and path stay, the backslash included, since they say which page was
    // meant.
    diag::Info("browser", "navigate %s",
               diag::Address("http://player:" + secret +
                             "@games.example/web\\main/login.html?ticket=" + secret + "#" + secret +
                             "|http://games.example/")
                   .c_str());
    diag::Info("browser", "navigate %s",
               diag::Address("file:///C:/pages/x.html#" + secret).c_str());
    diag::Flush();
    const std::string log = ReadAll(LogFile());
    // The line end right after the path shows that nothing of the query or fragment is left, not
    // even its "?" or "#".
    EXPECT_TRUE(Contains(log, "navigate http://games.example/web\\main/login.html\r\n")) << log;
    EXPECT_TRUE(Contains(log, "navigate file:///C:/pages/x.html\r\n")) << log;
    EXPECT_FALSE(Contains(log, secret)) << log;
}

TEST_F(LogTest, SystemErrorsCarryTheSystemsWords) {
    const std::string text = diag::SystemError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(0u, text.find("2 (")) << text;
    EXPECT_EQ(')', text.back()) << text;
    // The code is written as an unsigned number; as a signed one this would read -1. Windows may
    // have no words for it, so only the number is checked.
    EXPECT_EQ("4294967295", diag::SystemError(0xFFFFFFFF).substr(0, 10));
    // The system's words for 193 hold a placeholder for the program: filled, or dropped.
    const std::string bad = diag::SystemError(ERROR_BAD_EXE_FORMAT, "C:\\g\\client.exe");
    EXPECT_EQ(std::string::npos, bad.find("%1")) << bad;
    EXPECT_NE(std::string::npos, bad.find("C:\\g\\client.exe")) << bad;
    // Without a name to put in, no raw placeholder may reach the log.
    const std::string unnamed = diag::SystemError(ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(std::string::npos, unnamed.find("%1")) << unnamed;
}

// The store tells the log how the parser took the file.
TEST_F(LogTest, TheStoreKeepsTheParsersVerdict) {
    CConfigStore::Instance();  // COM, as at start-up
    // A sound file, one whose end tag does not match, and none at all. All three must find the
    // parser available, so that a refused file is not confused with a missing parser.
    const struct {
        const char* content;
        bool loaded;
    } cases[] = {{"<config><login_url>x</login_url></config>", true},
                 {"<config><login_url>x</login_bg></config>", false},
                 {nullptr, false}};
    for (const auto& c : cases) {
        ::DeleteFileA("config.xml");
        if (c.content) std::ofstream("config.xml", std::ios::binary) << c.content;
        // The store is a single object for the whole process; without this a case could see the
        // values of the one before it.
        CConfigStore::Instance().Reset({});
        CConfigStore::Instance().Load();
        const CConfigStore::LoadResult& result = CConfigStore::Instance().LastLoad();
        EXPECT_TRUE(result.parserAvailable);
        EXPECT_EQ(c.loaded, result.loaded) << (c.content ? c.content : "(no file)");
        if (c.loaded) {
            EXPECT_EQ(0, result.errorCode);
        }
    }
    CConfigStore::Instance().Reset({});
}

// Presses Escape in the login window once the frame runs, as a player would.
void CALLBACK PressEscape(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    // The timer belongs to the thread and not to a window, so it may fire before the login window
    // exists. In that case no key is sent. The key is posted, so it takes the way of a real one
    // through the message loop.
    CWinApp* app = CWinApp::Current();
    if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
        ::PostMessageA(app->m_pMainWnd->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
}

// The application object's start-up, in this process: the configuration lines follow the start
// lines, and the file's level applies to all of them.
TEST_F(LogTest, StartUpRecordsWhatBecameOfTheConfiguration) {
    // Previous() is the directory the test was started in, before the fixture's own folder became
    // the current one; the skin lies two levels above it.
    const std::string skin = m_data->Previous() + "\\..\\..\\skin";
    ASSERT_TRUE(::SetCurrentDirectoryA(skin.c_str()));
    diag::Start();
    {
        CMainApp app;
        ::SetTimer(nullptr, 0, 500, &PressEscape);
        // Returns only after the login window has closed, which is why the timer is set before
        // this call. False means that there is no main loop left to run.
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance();
    }
    CConfigStore::Instance().Reset({});
    diag::Flush();
    const std::string log = ReadAll(LogFile());
    const size_t start = log.find("[start] program folder ");
    // Counted from the file itself, so that the skin may gain or lose keys without a change here.
    const long keys = KeysOf(ReadAll(Wide(skin) + L"\\config.xml"));
    const size_t config =
        log.find("INFO  [config] config.xml read: " + std::to_string(keys) + " keys\r\n");
    EXPECT_NE(std::string::npos, start) << log;
    EXPECT_NE(std::string::npos, config) << log;
    // The configuration is read after the start lines were logged, and the order in the file must
    // show that, although both were kept until the level was known.
    EXPECT_LT(start, config) << log;
    EXPECT_FALSE(Contains(log, "does not know")) << log;
}

std::wstring WideOf(const std::string& text) {
    // Widens byte by byte, which is right only for ASCII; the addresses and the secret are ASCII.
    return std::wstring(text.begin(), text.end());
}

// The login window of the sample skin, one of its images missing, its page and the game
// window's page calling commands as a script engine calls them, with the secret in the
// arguments and in both pages' addresses. The game window opens and closes on the way.
TEST_F(LogTest, PageCommandsWindowsAndBrowsersAreLoggedWithoutArgumentsOrQueries) {
    const std::string secret = kSecret;
    const std::string loginUrl = "http://127.0.0.1:8765/login.html?ticket=" + secret + "#" + secret;
    const std::string gameUrl = "http://127.0.0.1:8765/game.html?t=" + secret + "#" + secret;
    ASSERT_TRUE(::SetCurrentDirectoryA(m_data->Previous().c_str()));
    TestComApartment com;
    gamerun::SampleSkin skin;
    ASSERT_TRUE(skin.Ok());
    skin.Set("login_url", loginUrl);
    skin.Set("login_bg", gamerun::SampleBackgroundFromProgramFolder("."));
    // Names an image that is not there, to get one [image] error. The background set above it does
    // exist and must not be reported.
    skin.Set("login_minibtn_over", "no_such_face.bmp");
    // A quit request an earlier test's windows left on this thread would end the game
    // window's loop at once.
    MSG quit;
    while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    diag::Start();
    diag::SetLevel("debug");
    {
        CMainDlg login;
        ASSERT_TRUE(login.Background()->Create());
        login.Background()->ShowWindow(SW_SHOW);
        gamerun::Settle();
        auto* host =
            dynamic_cast<SimpleBrowser*>(CWnd::FromHandlePermanent(login.GetDlgItem(1001)));
        ASSERT_NE(nullptr, host);
        // Tells the browser that the page is shown without any server behind the address, so that
        // its commands come from a page at the login address.
        testevents::PageShown(*host, WideOf(loginUrl).c_str());
        // Runs scripts against the same external object that a page would see, so the calls pass
        // through the launcher's own handling of page commands.
        TestScriptHost page(host->GetUIHandler()->External());
        ASSERT_TRUE(page.Ready());

        bool gameRan = false;
        // Prepared before the commands, because show_game for a trusted address comes back only
        // after the game window has closed. The first function says when the window is ready; the
        // second then acts inside that window's loop.
        gamerun::Later inGame(
            [] {
                const std::vector<CEnterGameDlg*> games = gamerun::GameWindows();
                return !games.empty() && games[0]->IsWindowVisible();
            },
            [&] {
                CEnterGameDlg* game = gamerun::GameWindows()[0];
                testevents::PageShown(game->Browser(), WideOf(gameUrl).c_str());
                TestScriptHost gamePage(game->Browser().GetUIHandler()->External());
                ASSERT_TRUE(gamePage.Ready());
                // Four ways to use a command: with the right number of arguments, with one too
                // many, read without calling it, and under an unknown name. Each has its own line
                // in the story below.
                gamePage.EvalText(L"external.set_name('" + WideOf(secret) + L"')");
                gamePage.EvalText(L"external.set_name('" + WideOf(secret) + L"', 2)");
                gamePage.EvalText(L"external.set_name");
                gamePage.EvalText(L"external.no_such_command('" + WideOf(secret) + L"')");
                gameRan = true;
                // Posted rather than sent, so the window closes only after this function has
                // returned and the script host of its page is gone.
                game->PostMessage(WM_CLOSE);
            });
        // home takes no argument and is refused, yet the secret passed to it must stay out of that
        // line too.
        page.EvalText(L"external.home('" + WideOf(secret) + L"')");
        // The host is not in trusted_hosts, so no window opens and the call returns at once; the
        // command itself still counts as run. The next call has the trusted address and does open
        // the window.
        page.EvalText(L"external.show_game('http://elsewhere.example/g?" + WideOf(secret) + L"')");
        page.EvalText(L"external.show_game('" + WideOf(gameUrl) + L"')");
        // Without this the log could lack the secret merely because the game page never ran.
        EXPECT_TRUE(gameRan);
    }
    diag::Flush();
    const std::string log = ReadAll(LogFile());
    for (const std::string& line : LinesOf(log)) EXPECT_TRUE(WellFormed(line)) << line;
    ExpectStory(
        log,
        {
            "INFO  [browser] login browser created",
            "INFO  [browser] login browser: navigate http://127.0.0.1:8765/login.html",
            "INFO  [page] page command home, 1 argument: refused: it takes 0",
            "INFO  [page] page command show_game, 1 argument: ran",
            "INFO  [trust] show_game: http://elsewhere.example/g not opened: not in trusted_hosts",
            "INFO  [page] page command show_game, 1 argument: ran",
            "INFO  [game] game window opens for http://127.0.0.1:8765/game.html",
            "INFO  [browser] game browser created",
            "INFO  [browser] game browser: navigate http://127.0.0.1:8765/game.html",
            "INFO  [page] page command set_name, 1 argument: ran",
            "INFO  [page] page command set_name, 2 arguments: refused: it takes 1",
            "INFO  [page] page command set_name, 0 arguments: refused: read or written, not called",
            "INFO  [page] page command no_such_command refused: there is no such command",
            "INFO  [game] game window closes",
        });
    EXPECT_TRUE(Contains(log,
                         "ERROR [image] login_minibtn_over: data\\no_such_face.bmp not "
                         "loaded: 2 ("))
        << log;
    EXPECT_FALSE(Contains(log, "[image] login_bg")) << log;
    EXPECT_FALSE(Contains(log, secret)) << log;
}

// ---- The real launcher, started as a player starts it.

BOOL CALLBACK FindLoginWindow(HWND hwnd, LPARAM param) {
    // `param` points to a process id to look for and a place for the window found. The login
    // window is told apart by being visible and having an owner; returning FALSE ends the
    // enumeration at the first match.
    auto* search = reinterpret_cast<std::pair<DWORD, HWND>*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->first && ::IsWindowVisible(hwnd) && ::GetWindow(hwnd, GW_OWNER)) {
        search->second = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A message box of the process: a visible window with the box's text control.
BOOL CALLBACK FindNotice(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<std::pair<DWORD, HWND>*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    // 0xFFFF is the id that Windows gives the text of a message box; Run reads the notice through
    // the same id.
    if (owner == search->first && ::IsWindowVisible(hwnd) && ::GetDlgItem(hwnd, 0xFFFF)) {
        search->second = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::wstring TextOf(HWND hwnd) {
    // The window belongs to another process, so the text is asked for with a message and a limit
    // of 2 seconds: a launcher that hangs cannot hang the test. With no answer the length stays 0
    // and the text is empty.
    wchar_t text[1024] = L"";
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 2000,
                          &length);
    return std::wstring(text, length < 1024 ? length : 0);
}

// A folder shipped like the product (launcher.exe, config.xml, data\), run from that folder
// until its login window shows, then ended with Escape; or until a message box shows, which
// is read and answered with OK. Returns the exit status, or -1.
class LauncherRun {
  public:
    LauncherRun() : m_folder("logrun") {
        wchar_t self[MAX_PATH];
        std::wstring exe(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH));
        // The launcher is expected beside this test program. Run copies it, so that its program
        // folder and its current directory are both the shipped folder.
        m_built = exe.substr(0, exe.find_last_of(L'\\')) + L"\\launcher.exe";
        m_root = Wide(m_folder.Path(""));
        // Takes off the separator that Path("") ends with, as the paths below add their own.
        m_root.pop_back();
        m_appData = m_root + L"\\appdata";
        ::CreateDirectoryW(m_appData.c_str(), nullptr);
    }
    bool Built() const { return Exists(m_built); }

    // The sample skin, with `edit` applied to its config.xml.
    bool ShipSampleSkin(const std::function<void(std::string&)>& edit) {
        const std::wstring skin = Wide(m_folder.Previous()) + L"\\..\\..\\skin";
        // An empty text means that the skin was not found; the caller's assertion then stops the
        // test before a launcher is started.
        std::string config = ReadAll(skin + L"\\config.xml");
        if (config.empty()) return false;
        if (edit) edit(config);
        std::ofstream(Utf8(m_root + L"\\config.xml").c_str(), std::ios::binary) << config;
        ::CreateDirectoryW((m_root + L"\\data").c_str(), nullptr);
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((skin + L"\\data\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return false;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::CopyFileW((skin + L"\\data\\" + found.cFileName).c_str(),
                            (m_root + L"\\data\\" + found.cFileName).c_str(), FALSE);
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
        return true;
    }

    int Run() {
        const std::wstring exe = m_root + L"\\launcher.exe";
        if (!::CopyFileW(m_built.c_str(), exe.c_str(), FALSE)) return -1;
        // Set before the process is created, since a child gets a copy of the environment as it is
        // at that moment.
        EnvOverride env(L"LOCALAPPDATA", m_appData);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        std::wstring command = L"\"" + exe + L"\"";
        if (!::CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                              m_root.c_str(), &startup, &process))
            return -1;
        std::pair<DWORD, HWND> search{process.dwProcessId, nullptr};
        std::pair<DWORD, HWND> notice{process.dwProcessId, nullptr};
        // Looks every 100 ms for up to 30 seconds, and stops early for a login window, a message
        // box or a launcher that has already ended.
        for (int i = 0; i < 300 && !search.second && !notice.second &&
                        ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
             ++i) {
            ::Sleep(100);
            ::EnumWindows(&FindLoginWindow, reinterpret_cast<LPARAM>(&search));
            ::EnumWindows(&FindNotice, reinterpret_cast<LPARAM>(&notice));
        }
        m_sawWindow = search.second != nullptr;
        if (m_sawWindow) {
            ::Sleep(500);
            ::PostMessageW(search.second, WM_KEYDOWN, VK_ESCAPE, 0);
        }
        // Caption and text are read before OK is sent, since the box is gone afterwards.
        if (notice.second) {
            m_noticeCaption = TextOf(notice.second);
            m_noticeText = TextOf(::GetDlgItem(notice.second, 0xFFFF));
            ::PostMessageW(notice.second, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        return static_cast<int>(testproc::ExitStatusOf(process, 20000));
    }

    bool SawWindow() const { return m_sawWindow; }
    // The message box the run showed instead of its login window: caption and text.
    const std::wstring& NoticeCaption() const { return m_noticeCaption; }
    const std::wstring& NoticeText() const { return m_noticeText; }
    // The launcher names folder and file after itself, so they are "launcher" here and not
    // "test_log". The file is complete once Run has returned.
    std::string Log() const { return ReadAll(m_appData + L"\\launcher\\logs\\launcher.log"); }
    const std::wstring& Root() const { return m_root; }

  private:
    testfs::WorkingFolder m_folder;
    std::wstring m_built, m_root, m_appData;
    bool m_sawWindow = false;
    std::wstring m_noticeCaption, m_noticeText;
};

TEST(LauncherLog, ASampleSkinRunTellsItsStory) {
    LauncherRun run;
    ASSERT_TRUE(run.Built()) << "build the launcher target beside this test";
    long keys = 0;
    ASSERT_TRUE(run.ShipSampleSkin([&keys](std::string& config) {
        // A secret in the login address's query and fragment, an unknown key and a level.
        const std::string url = "http://127.0.0.1:8765/login.html";
        const size_t at = config.find(url);
        ASSERT_NE(std::string::npos, at);
        // Placed directly after the address within its element. It holds neither "&" nor "<", so
        // the file remains well-formed XML.
        config.insert(at + url.size(), std::string("?ticket=") + kSecret + "#" + kSecret);
        config.insert(config.find("</config>"),
                      "<colour>red</colour><log_level>info</log_level>\n");
        // Counted after the edit, so that the unknown key and the level are included, as they are
        // in the launcher's count.
        keys = KeysOf(config);
    }));
    EXPECT_EQ(0, run.Run());
    EXPECT_TRUE(run.SawWindow());
    const std::string log = run.Log();
    const std::vector<std::string> lines = LinesOf(log);
    for (const std::string& line : lines) EXPECT_TRUE(WellFormed(line)) << line;
    const std::string story[] = {
        "INFO  [start] launcher " LAUNCHER_VERSION " (" LAUNCHER_ARCH " build) starts, process ",
        "INFO  [start] Windows ",
        "INFO  [start] current directory ",
        "INFO  [start] program folder ",
        "INFO  [config] config.xml read: " + std::to_string(keys) + " keys",
        "INFO  [config] keys the launcher does not know: colour",
        "INFO  [app] the launcher ends: the last window closed; exit status 0",
    };
    size_t next = 0;
    for (const std::string& part : story) {
        bool found = false;
        for (; next < lines.size() && !found; ++next) found = Contains(lines[next], part);
        EXPECT_TRUE(found) << "missing or out of order: " << part << "\n" << log;
    }
    // The run's folder lies in the temporary folder, which the log names.
    wchar_t temp[MAX_PATH];
    // GetTempPathW ends its path with a backslash; what is left of the run's folder after that
    // many characters follows "%TEMP%\" directly.
    const std::wstring tempFolder(temp, ::GetTempPathW(MAX_PATH, temp));
    EXPECT_TRUE(Contains(
        log, "current directory %TEMP%\\" + Utf8(run.Root().substr(tempFolder.size())) + "\r\n"))
        << log;
    EXPECT_FALSE(Contains(log, kSecret)) << log;
}

// The game client where the launcher looks for it, while the object lives: the stand-in
// program, which records its command line in calls.txt beside itself.
class InstalledClient {
  public:
    InstalledClient() {
        char folder[MAX_PATH] = "";
        ::SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE);
        m_vendor = std::string(folder) + "\\plover";
        // Remembers whether the folder was made here. One that was there before belongs to someone
        // else and is left alone at the end.
        m_madeVendor = ::CreateDirectoryA(m_vendor.c_str(), nullptr) != FALSE;
        m_folder = m_vendor + "\\webgame";
        m_madeFolder = ::CreateDirectoryA(m_folder.c_str(), nullptr) != FALSE;
        char self[MAX_PATH] = "";
        std::string build(self, ::GetModuleFileNameA(nullptr, self, MAX_PATH));
        build.resize(build.find_last_of('\\'));
        ::DeleteFileA(Record().c_str());
        // Needs the right to write below the program files folder; without it Ready is false and
        // the test stops at its assertion.
        m_ready =
            ::CopyFileA((build + "\\stand_in_client.exe").c_str(), Path().c_str(), FALSE) != FALSE;
    }
    ~InstalledClient() {
        ::DeleteFileA(Path().c_str());
        ::DeleteFileA(Record().c_str());
        // The inner folder goes before the outer one, and both after the files, because
        // RemoveDirectory takes only empty folders.
        if (m_madeFolder) ::RemoveDirectoryA(m_folder.c_str());
        if (m_madeVendor) ::RemoveDirectoryA(m_vendor.c_str());
    }
    InstalledClient(const InstalledClient&) = delete;
    InstalledClient& operator=(const InstalledClient&) = delete;

    bool Ready() const { return m_ready; }
    std::string Path() const { return m_folder + "\\tarnwebgame.exe"; }
    std::string Record() const { return m_folder + "\\calls.txt"; }

  private:
    std::string m_vendor, m_folder;
    bool m_madeVendor = false, m_madeFolder = false, m_ready = false;
};

// The login address itself orders the hand-off, the secret in its query and in the fragment
// that becomes the client's parameter text: the client gets it, the log never.
TEST(LauncherLog, TheHandOffIsToldWithoutItsParameters) {
    LauncherRun run;
    ASSERT_TRUE(run.Built()) << "build the launcher target beside this test";
    InstalledClient client;
    ASSERT_TRUE(client.Ready()) << "build the stand_in_client target beside this test";
    ASSERT_TRUE(run.ShipSampleSkin([](std::string& config) {
        const std::string url = "http://127.0.0.1:8765/login.html";
        const size_t at = config.find(url);
        ASSERT_NE(std::string::npos, at);
        // The whole address is replaced. The launcher recognises the game's main page by this one
        // and starts the client without any action by the player.
        config.replace(at, url.size(),
                       std::string("http://127.0.0.1:8765/web\\main/start.html?ticket=") + kSecret +
                           "#" + kSecret);
    }));
    // A hand-off ends the launcher with status 1; closing the login window, as in
    // ASampleSkinRunTellsItsStory, ends it with 0.
    EXPECT_EQ(1, run.Run());
    std::string calls;
    // The client is a process of its own and may write its record after the launcher has ended, so
    // the test waits up to 5 seconds for it.
    for (int i = 0; i < 100 && calls.empty(); ++i, ::Sleep(50))
        calls = ReadAll(Wide(client.Record()));
    // Proves that the secret really passed through the launcher; only then does its absence from
    // the log mean anything.
    EXPECT_TRUE(Contains(calls, kSecret)) << "the client got its parameters: " << calls;
    const std::string log = run.Log();
    ExpectStory(
        log,
        {
            "INFO  [browser] login browser created",
            "INFO  [browser] login browser: navigate http://127.0.0.1:8765/web\\main/start.html",
            "INFO  [handoff] the game's main page is seen",
            "INFO  [handoff] hand-off: starting the game client " + client.Path(),
            "INFO  [handoff] the game client " + client.Path() + " started",
            "INFO  [app] the launcher ends: hand-off to the game client; exit status 1",
        });
    EXPECT_FALSE(Contains(log, kSecret)) << log;
}

TEST(LauncherLog, ABrokenConfigurationIsNamedWithItsLine) {
    LauncherRun run;
    long brokenLine = 0;
    ASSERT_TRUE(run.Built()) << "build the launcher target beside this test";
    ASSERT_TRUE(run.ShipSampleSkin([&brokenLine](std::string& config) {
        const size_t at = config.find("</login_bg>");
        ASSERT_NE(std::string::npos, at);
        // The 11 characters of </login_bg> give way to an end tag that matches no open element.
        config.replace(at, 11, "</login_b>");
        brokenLine = 1 + std::count(config.begin(), config.begin() + at, '\n');
    }));
    const int status = run.Run();
    const std::string log = run.Log();
    EXPECT_EQ(2, status) << log;
    EXPECT_FALSE(run.SawWindow());
    // The message box must give the full path, so that the player knows which file to look at.
    EXPECT_NE(std::wstring::npos, run.NoticeText().find(run.Root() + L"\\config.xml")) << log;
    EXPECT_TRUE(Contains(log, "ERROR [config] config.xml refused by the XML parser")) << log;
    // The parser's own position, or the skin checker's reading of the same line.
    const std::string line = "(line " + std::to_string(brokenLine);
    EXPECT_TRUE(Contains(log, line + ", column ") ||
                (Contains(log, "reader: ") && Contains(log, line + ")")))
        << log;
    EXPECT_TRUE(Contains(log, "the launcher ends: config.xml cannot be used; exit status 2"))
        << log;
}

// A fault at the end of a file just under the limit: the second reading gets all of the
// file the parser refused and names the last line, not a cut in the middle.
TEST(LauncherLog, TheSecondReadingIsOfTheWholeRefusedFile) {
    LauncherRun run;
    long brokenLine = 0;
    ASSERT_TRUE(run.Built()) << "build the launcher target beside this test";
    ASSERT_TRUE(run.ShipSampleSkin([&brokenLine](std::string& config) {
        const size_t end = config.find("</config>");
        ASSERT_NE(std::string::npos, end);
        const std::string tail = "\n<game_title>x</game_titel>\n</config>\n";
        std::string padding = "<!--";
        // What the padding may take so that the finished file stays about 1,000 bytes under the
        // limit. Each round of the loop adds 81 bytes and stops short of that room, so the size
        // ends between 2,000 bytes below the limit and the limit itself, as checked below.
        const size_t room = configfile::kMaxBytes - 1000 - end - tail.size();
        while (padding.size() + 81 < room) padding += std::string(80, 'x') + "\n";
        // All the padding is one XML comment, so the first fault the parser can meet is the wrong
        // end tag behind it.
        padding += "-->";
        config = config.substr(0, end) + padding + tail;
        // The file ends with a line end, so the number of line ends is the line of </config>, and
        // the fault stands one line above. With 100 line ends that is 1 + 100 - 2 = 99.
        brokenLine = 1 + std::count(config.begin(), config.end(), '\n') - 2;
    }));
    EXPECT_LT(SizeOf(run.Root() + L"\\config.xml"), configfile::kMaxBytes);
    EXPECT_GT(SizeOf(run.Root() + L"\\config.xml"), configfile::kMaxBytes - 2000);
    EXPECT_EQ(2, run.Run());
    const std::string log = run.Log();
    const std::string line = "(line " + std::to_string(brokenLine);
    EXPECT_TRUE(Contains(log, line + ", column ") ||
                (Contains(log, "reader: ") && Contains(log, line + ")")))
        << line << "\n"
        << log;
}

// A configuration that cannot be had is named in the log for what kept it, never as an XML
// error; the player is told in a message box that names the file, and the run ends with
// status 2.
TEST(LauncherLog, AConfigurationThatCannotBeHadIsNamedToldAndEndsTheRun) {
    const struct {
        const char* name;
        // Gets the full path of the shipped config.xml and makes it unusable; false stops the
        // test. The case of the held file changes nothing here and relies on `held` instead.
        std::function<bool(const std::wstring& config)> spoil;
        bool held;  // by this program, for the run
        std::vector<std::string> lines;
    } cases[] = {
        {"missing",
         [](const std::wstring& config) { return ::DeleteFileW(config.c_str()) != 0; },
         false,
         {"ERROR [config] config.xml not found in the current directory; the player is told and "
          "the launcher ends"}},
        {"held by another program",
         [](const std::wstring&) { return true; },
         true,
         {"ERROR [config] config.xml is locked by another program: 32 (",
          "), still after 2 s; the player is told and the launcher ends"}},
        {"5 MiB",
         [](const std::wstring& config) {
             // 5 << 20 is 5,242,880 bytes, the number expected in the log line, against a limit of
             // 4 MiB.
             return testfs::MakeFileOfSize(config.c_str(), 5u << 20);
         },
         false,
         {"ERROR [config] config.xml is too large: 5242880 bytes, over the 4194304 bytes (4 MiB) "
          "the launcher reads; not read; the player is told and the launcher ends"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherRun run;
        ASSERT_TRUE(run.Built()) << "build the launcher target beside this test";
        ASSERT_TRUE(run.ShipSampleSkin(nullptr));
        const std::wstring config = run.Root() + L"\\config.xml";
        ASSERT_TRUE(c.spoil(config));
        // Declared outside the condition, so that the file stays held for the whole run, including
        // the 2 seconds for which the launcher keeps trying.
        std::unique_ptr<testfs::HeldFile> held;
        if (c.held) held = std::make_unique<testfs::HeldFile>(config.c_str());
        const int status = run.Run();
        held.reset();
        const std::string log = run.Log();
        EXPECT_EQ(2, status) << log;
        EXPECT_FALSE(run.SawWindow());
        EXPECT_EQ(L"\x63D0\x793A", run.NoticeCaption());  // 提示
        EXPECT_NE(std::wstring::npos, run.NoticeText().find(config)) << log;
        for (const std::string& part : c.lines)
            EXPECT_TRUE(Contains(log, part)) << part << "\n" << log;
        EXPECT_FALSE(Contains(log, "XML parser")) << log;
        // LoggedPath gives the folder as the log writes it, with a known folder replaced by its
        // name. The order matters: the reason for the end has to come before the ending line.
        ExpectStory(log,
                    {"INFO  [start] current directory " + diag::LoggedPath(run.Root()), c.lines[0],
                     "INFO  [app] the launcher ends: config.xml cannot be used; exit status 2"});
    }
}

TEST(LauncherLog, LevelOffWritesNothing) {
    LauncherRun run;
    ASSERT_TRUE(run.Built()) << "build the launcher target beside this test";
    ASSERT_TRUE(run.ShipSampleSkin([](std::string& config) {
        // Blanks around the value and capital letters must not matter. Were the value taken as an
        // unknown word, it would act as "info" and the folder would be there.
        config.insert(config.find("</config>"), "<log_level> OFF </log_level>\n");
    }));
    EXPECT_EQ(0, run.Run());
    EXPECT_TRUE(run.SawWindow());
    // Not even the folder may be made, so the check is for the launcher's folder and not for the
    // log file in it.
    EXPECT_FALSE(Exists(run.Root() + L"\\appdata\\launcher"));
}

}  // namespace

// Started with --log-writer=N --go=EVENT, this program is one of the launchers of
// TwoLaunchersAtOnceLoseNothingOfFourFilesWorth.
int main(int argc, char** argv) {
    int writer = 0;
    std::string go;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // 13 and 5 are the lengths of "--log-writer=" and "--go=". A value that is no number
        // becomes 0, and the program then runs its tests as usual.
        if (arg.compare(0, 13, "--log-writer=") == 0) writer = std::atoi(arg.c_str() + 13);
        if (arg.compare(0, 5, "--go=") == 0) go = arg.substr(5);
    }
    // Decided before GoogleTest starts: a writer that went on to run the tests would start writers
    // of its own.
    if (writer > 0) return RunWriter(writer, go);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
