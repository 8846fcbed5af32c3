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
#include <memory>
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
#include "browser/SimpleBrowser.h"
#include "diag/Log.h"
#include "login/MainDlg.h"
#include "winlib/Wnd.h"

namespace {

std::wstring Wide(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                        &out[0], static_cast<int>(out.size()));
    out.resize(n > 0 ? n : 0);
    return out;
}

std::string Utf8(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n,
                              nullptr, nullptr);
    return out;
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

using testfs::ReadAll;

// The sample skin is flat, one element per key, so its keys are its end tags but </config>.
long KeysOf(const std::string& config) {
    long ends = 0;
    for (size_t at = config.find("</"); at != std::string::npos; at = config.find("</", at + 2))
        ++ends;
    return ends - 1;
}

uint64_t SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

const char kBom[] = "\xEF\xBB\xBF";
const char kSecret[] = "S3CR3T-T0KEN";

// The lines of a log file, without the byte-order mark and the line ends.
std::vector<std::string> LinesOf(const std::string& content) {
    std::vector<std::string> lines;
    size_t pos = content.compare(0, 3, kBom) == 0 ? 3 : 0;
    while (pos < content.size()) {
        const size_t end = content.find("\r\n", pos);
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
    const std::vector<std::string> lines = LinesOf(log);
    size_t next = 0;
    for (const std::string& part : story) {
        bool found = false;
        for (; next < lines.size() && !found; ++next) found = Contains(lines[next], part);
        EXPECT_TRUE(found) << "missing or out of order: " << part << "\n" << log;
    }
}

// "2024-05-01 12:34:56.789 INFO  [area] message"
bool WellFormed(const std::string& line) {
    if (line.size() < 32) return false;
    const char* pattern = "dddd-dd-dd dd:dd:dd.ddd ";
    for (size_t i = 0; pattern[i]; ++i) {
        if (pattern[i] == 'd' ? !isdigit(static_cast<unsigned char>(line[i]))
                              : line[i] != pattern[i])
            return false;
    }
    const std::string level = line.substr(24, 6);
    if (level != "ERROR " && level != "INFO  " && level != "DEBUG ") return false;
    const size_t close = line.find("] ", 31);
    return line[30] == '[' && close != std::string::npos &&
           line.find_first_of("\r\n") == std::string::npos;
}

// An environment variable set for this process and the programs it starts, restored after.
class EnvOverride {
  public:
    EnvOverride(const wchar_t* name, const std::wstring& value) : m_name(name) {
        wchar_t old[32768];
        const DWORD length = ::GetEnvironmentVariableW(name, old, 32768);
        m_had = length > 0 && length < 32768;
        if (m_had) m_old.assign(old, length);
        ::SetEnvironmentVariableW(name, value.c_str());
    }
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
    void SetUp() override {
        m_data = std::make_unique<testfs::WorkingFolder>("logtest");
        m_appData = Wide(m_data->Path("appdata"));
        ::CreateDirectoryW(m_appData.c_str(), nullptr);
        m_env = std::make_unique<EnvOverride>(L"LOCALAPPDATA", m_appData);
    }
    void TearDown() override {
        diag::Close();
        m_env.reset();
        m_data.reset();
    }
    std::wstring LogFile(const wchar_t* suffix = L".log") const {
        return m_appData + L"\\test_log\\logs\\test_log" + suffix;
    }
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
    diag::SetLevel("");
    diag::Info("test", "hello");
    diag::Flush();
    ASSERT_TRUE(Exists(LogFile()));
    const std::vector<std::string> lines = Written();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_TRUE(WellFormed(line)) << line;
    EXPECT_TRUE(Contains(lines.front(), "INFO  [start] launcher ")) << lines.front();
    EXPECT_TRUE(Contains(lines.back(), "INFO  [test] hello")) << lines.back();
}

TEST_F(LogTest, StartLinesNameVersionSystemAndFolders) {
    // A current directory whose name the ANSI code page may lack: the log still names it, below
    // the local application data folder by that folder's name.
    const std::wstring odd = m_appData + L"\\\u65E5\u672C-\u00E9";
    ASSERT_TRUE(::CreateDirectoryW(odd.c_str(), nullptr));
    ASSERT_TRUE(::SetCurrentDirectoryW(odd.c_str()));
    diag::Start();
    diag::SetLevel("info");
    diag::Flush();
    const std::string log = ReadAll(LogFile());
    EXPECT_EQ(0u, log.find(kBom));
    EXPECT_TRUE(Contains(log, std::string("launcher ") + LAUNCHER_VERSION + " (" + LAUNCHER_ARCH +
                                  " build) starts, process " +
                                  std::to_string(::GetCurrentProcessId())))
        << log;
    EXPECT_TRUE(Contains(log, "[start] Windows ")) << log;
    EXPECT_TRUE(Contains(log, "ANSI code page " + std::to_string(::GetACP()))) << log;
    EXPECT_TRUE(Contains(log, ", UI language ")) << log;
    EXPECT_TRUE(Contains(log, ", local time UTC")) << log;
    EXPECT_TRUE(Contains(
        log, "[start] current directory %LOCALAPPDATA%\\" + Utf8(L"\u65E5\u672C-\u00E9") + "\r\n"))
        << log;
    wchar_t exe[MAX_PATH];
    std::wstring folder(exe, ::GetModuleFileNameW(nullptr, exe, MAX_PATH));
    folder.resize(folder.find_last_of(L'\\'));
    EXPECT_TRUE(Contains(log, "[start] program folder " + Utf8(folder) + "\r\n")) << log;
}

TEST_F(LogTest, AnsiMessagesAreWrittenAsUtf8) {
    // Text of the system's code page with characters beyond ASCII.
    const std::wstring wide = L"caf\u00E9 \u4E2D\u6587";
    char ansi[64] = "";
    ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi, sizeof(ansi), nullptr, nullptr);
    ASSERT_NE(std::string(ansi), "caf? ??") << "the code page has none of these characters";
    diag::Start();
    diag::SetLevel("");
    diag::Info("text", "%s", ansi);
    diag::Flush();
    const std::string log = ReadAll(LogFile());
    EXPECT_TRUE(Contains(log, "[text] " + Utf8(Wide(ansi)) + "\r\n")) << log;
    EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, log.data(),
                                    static_cast<int>(log.size()), nullptr, 0),
              0)
        << "the whole file is valid UTF-8";
}

struct LevelCase {
    const char* value;
    bool error, info, debug;
};

TEST_F(LogTest, TheLevelFiltersKeptAndLaterLines) {
    const LevelCase cases[] = {
        {"off", false, false, false}, {"error", true, false, false}, {"info", true, true, false},
        {"debug", true, true, true},  {"loud", true, true, false},   {"", true, true, false},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.value);
        ::DeleteFileW(LogFile().c_str());
        diag::Start();
        diag::Error("t", "early error");
        diag::Info("t", "early info");
        diag::Debug("t", "early debug");
        diag::SetLevel(c.value);
        EXPECT_EQ(c.debug, diag::Enabled(diag::Level::Debug));
        diag::Error("t", "late error");
        diag::Info("t", "late info");
        diag::Debug("t", "late debug");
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
    const DWORD until = ::GetTickCount() + 10000;
    while (!Contains(ReadAll(LogFile()), "written in the background") && ::GetTickCount() < until)
        ::Sleep(20);
    EXPECT_TRUE(Contains(ReadAll(LogFile()), "written in the background"));
}

TEST_F(LogTest, TurnsOverAtOneMebibyteKeepingThreeOlderFiles) {
    diag::Start();
    diag::SetLevel("");
    const std::string padding(1000, 'x');
    const int count = 4800;  // about 4.8 MB: more than four files' worth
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
        EXPECT_LE(size, 1024u * 1024u);
        if (std::wstring(suffix) != L".log") {
            EXPECT_GT(size, 1024u * 1024u - 1100u);
        }
        const std::string content = ReadAll(LogFile(suffix));
        EXPECT_EQ(0u, content.find(kBom));
        for (const std::string& line : LinesOf(content)) {
            ASSERT_TRUE(WellFormed(line)) << line.substr(0, 80);
            int n = -1;
            if (std::sscanf(line.c_str() + line.find("] ") + 2, "line %d", &n) != 1) continue;
            if (expected >= 0) {
                ASSERT_EQ(expected, n);
            }
            expected = n + 1;
        }
    }
    EXPECT_EQ(count, expected);
}

TEST_F(LogTest, AFolderThatCannotBeWrittenMeansNoLogAndNoFailure) {
    // A file where the program's folder would be made.
    const std::wstring blocked = m_appData + L"\\blocked";
    std::ofstream(Utf8(blocked).c_str()) << "a file";
    for (const std::wstring& place :
         {blocked, blocked + L"\\deeper", std::wstring(L"Q:\\nowhere")}) {
        SCOPED_TRACE(Utf8(place));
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
    HANDLE find = ::FindFirstFileW((m_appData + L"\\*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    std::vector<std::wstring> names;
    do {
        if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    EXPECT_EQ(std::vector<std::wstring>{L"blocked"}, names);
}

unsigned __stdcall LogFromThread(void* param) {
    const int thread = static_cast<int>(reinterpret_cast<intptr_t>(param));
    for (int i = 0; i < 500; ++i) diag::Info("thread", "t%d n%d end", thread, i);
    return 0;
}

TEST_F(LogTest, LinesFromManyThreadsArriveWholeAndOnce) {
    diag::Start();
    diag::SetLevel("");
    HANDLE threads[4];
    for (int t = 0; t < 4; ++t) {
        threads[t] = reinterpret_cast<HANDLE>(
            ::_beginthreadex(nullptr, 0, &LogFromThread,
                             reinterpret_cast<void*>(static_cast<intptr_t>(t)), 0, nullptr));
        ASSERT_NE(nullptr, threads[t]);
    }
    ::WaitForMultipleObjects(4, threads, TRUE, 30000);
    for (HANDLE thread : threads) ::CloseHandle(thread);
    diag::Flush();
    std::vector<std::vector<int>> seen(4, std::vector<int>(500, 0));
    for (const std::string& line : Written()) {
        ASSERT_TRUE(WellFormed(line)) << line;
        int t = -1, n = -1;
        if (std::sscanf(line.c_str() + line.find("] ") + 2, "t%d n%d end", &t, &n) == 2) {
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
    diag::Info("browser", "navigate %s",
               diag::Address("http://player:" + secret +
                             "@games.example/web\\main/login.html?ticket=" + secret + "#" + secret +
                             "|http://games.example/")
                   .c_str());
    diag::Info("browser", "navigate %s",
               diag::Address("file:///C:/pages/x.html#" + secret).c_str());
    diag::Flush();
    const std::string log = ReadAll(LogFile());
    EXPECT_TRUE(Contains(log, "navigate http://games.example/web\\main/login.html\r\n")) << log;
    EXPECT_TRUE(Contains(log, "navigate file:///C:/pages/x.html\r\n")) << log;
    EXPECT_FALSE(Contains(log, secret)) << log;
}

TEST_F(LogTest, SystemErrorsCarryTheSystemsWords) {
    const std::string text = diag::SystemError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(0u, text.find("2 (")) << text;
    EXPECT_EQ(')', text.back()) << text;
    EXPECT_EQ("4294967295", diag::SystemError(0xFFFFFFFF).substr(0, 10));
    // The system's words for 193 hold a placeholder for the program: filled, or dropped.
    const std::string bad = diag::SystemError(ERROR_BAD_EXE_FORMAT, "C:\\g\\client.exe");
    EXPECT_EQ(std::string::npos, bad.find("%1")) << bad;
    EXPECT_NE(std::string::npos, bad.find("C:\\g\\client.exe")) << bad;
    const std::string unnamed = diag::SystemError(ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(std::string::npos, unnamed.find("%1")) << unnamed;
}

// The store tells the log how the parser took the file.
TEST_F(LogTest, TheStoreKeepsTheParsersVerdict) {
    CConfigStore::Instance();  // COM, as at start-up
    const struct {
        const char* content;
        bool loaded;
    } cases[] = {{"<config><login_url>x</login_url></config>", true},
                 {"<config><login_url>x</login_bg></config>", false},
                 {nullptr, false}};
    for (const auto& c : cases) {
        ::DeleteFileA("config.xml");
        if (c.content) std::ofstream("config.xml", std::ios::binary) << c.content;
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
    CWinApp* app = CWinApp::Current();
    if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
        ::PostMessageA(app->m_pMainWnd->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
}

// The application object's start-up, in this process: the configuration lines follow the start
// lines, and the file's level applies to all of them.
TEST_F(LogTest, StartUpRecordsWhatBecameOfTheConfiguration) {
    const std::string skin = m_data->Previous() + "\\..\\..\\skin";
    ASSERT_TRUE(::SetCurrentDirectoryA(skin.c_str()));
    diag::Start();
    {
        CMainApp app;
        ::SetTimer(nullptr, 0, 500, &PressEscape);
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance();
    }
    CConfigStore::Instance().Reset({});
    diag::Flush();
    const std::string log = ReadAll(LogFile());
    const size_t start = log.find("[start] program folder ");
    const long keys = KeysOf(ReadAll(Wide(skin) + L"\\config.xml"));
    const size_t config =
        log.find("INFO  [config] config.xml read: " + std::to_string(keys) + " keys\r\n");
    EXPECT_NE(std::string::npos, start) << log;
    EXPECT_NE(std::string::npos, config) << log;
    EXPECT_LT(start, config) << log;
    EXPECT_FALSE(Contains(log, "does not know")) << log;
}

std::wstring WideOf(const std::string& text) {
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
        testevents::PageShown(*host, WideOf(loginUrl).c_str());
        TestScriptHost page(host->GetUIHandler()->External());
        ASSERT_TRUE(page.Ready());

        bool gameRan = false;
        gamerun::Later inGame(
            [] {
                const std::vector<CEnterGameDlg*> games = gamerun::GameWindows();
                return !games.empty() && games[0]->IsWindowVisible();
            },
            [&] {
                CEnterGameDlg* game = gamerun::GameWindows()[0];
                testevents::PageShown(game->m_browser, WideOf(gameUrl).c_str());
                TestScriptHost gamePage(game->m_browser.GetUIHandler()->External());
                ASSERT_TRUE(gamePage.Ready());
                gamePage.EvalText(L"external.set_name('" + WideOf(secret) + L"')");
                gamePage.EvalText(L"external.set_name('" + WideOf(secret) + L"', 2)");
                gamePage.EvalText(L"external.set_name");
                gamePage.EvalText(L"external.no_such_command('" + WideOf(secret) + L"')");
                gameRan = true;
                game->PostMessage(WM_CLOSE);
            });
        page.EvalText(L"external.home('" + WideOf(secret) + L"')");
        page.EvalText(L"external.show_game('http://elsewhere.example/g?" + WideOf(secret) + L"')");
        page.EvalText(L"external.show_game('" + WideOf(gameUrl) + L"')");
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
    auto* search = reinterpret_cast<std::pair<DWORD, HWND>*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->first && ::IsWindowVisible(hwnd) && ::GetWindow(hwnd, GW_OWNER)) {
        search->second = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A folder shipped like the product (launcher.exe, config.xml, data\), run from that folder
// until its login window shows, then ended with Escape. Returns the exit status, or -1.
class LauncherRun {
  public:
    LauncherRun() : m_folder("logrun") {
        wchar_t self[MAX_PATH];
        std::wstring exe(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH));
        m_built = exe.substr(0, exe.find_last_of(L'\\')) + L"\\launcher.exe";
        m_root = Wide(m_folder.Path(""));
        m_root.pop_back();
        m_appData = m_root + L"\\appdata";
        ::CreateDirectoryW(m_appData.c_str(), nullptr);
    }
    bool Built() const { return Exists(m_built); }

    // The sample skin, with `edit` applied to its config.xml.
    bool ShipSampleSkin(const std::function<void(std::string&)>& edit) {
        const std::wstring skin = Wide(m_folder.Previous()) + L"\\..\\..\\skin";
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
        EnvOverride env(L"LOCALAPPDATA", m_appData);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        std::wstring command = L"\"" + exe + L"\"";
        if (!::CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                              m_root.c_str(), &startup, &process))
            return -1;
        std::pair<DWORD, HWND> search{process.dwProcessId, nullptr};
        for (int i = 0; i < 300 && !search.second &&
                        ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
             ++i) {
            ::Sleep(100);
            ::EnumWindows(&FindLoginWindow, reinterpret_cast<LPARAM>(&search));
        }
        m_sawWindow = search.second != nullptr;
        if (m_sawWindow) {
            ::Sleep(500);
            ::PostMessageW(search.second, WM_KEYDOWN, VK_ESCAPE, 0);
        }
        return static_cast<int>(testproc::ExitStatusOf(process, 20000));
    }

    bool SawWindow() const { return m_sawWindow; }
    std::string Log() const { return ReadAll(m_appData + L"\\launcher\\logs\\launcher.log"); }
    const std::wstring& Root() const { return m_root; }

  private:
    testfs::WorkingFolder m_folder;
    std::wstring m_built, m_root, m_appData;
    bool m_sawWindow = false;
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
        config.insert(at + url.size(), std::string("?ticket=") + kSecret + "#" + kSecret);
        config.insert(config.find("</config>"),
                      "<colour>red</colour><log_level>info</log_level>\n");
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
        m_madeVendor = ::CreateDirectoryA(m_vendor.c_str(), nullptr) != FALSE;
        m_folder = m_vendor + "\\webgame";
        m_madeFolder = ::CreateDirectoryA(m_folder.c_str(), nullptr) != FALSE;
        char self[MAX_PATH] = "";
        std::string build(self, ::GetModuleFileNameA(nullptr, self, MAX_PATH));
        build.resize(build.find_last_of('\\'));
        ::DeleteFileA(Record().c_str());
        m_ready =
            ::CopyFileA((build + "\\stand_in_client.exe").c_str(), Path().c_str(), FALSE) != FALSE;
    }
    ~InstalledClient() {
        ::DeleteFileA(Path().c_str());
        ::DeleteFileA(Record().c_str());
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
        config.replace(at, url.size(),
                       std::string("http://127.0.0.1:8765/web\\main/start.html?ticket=") + kSecret +
                           "#" + kSecret);
    }));
    EXPECT_EQ(1, run.Run());
    std::string calls;
    for (int i = 0; i < 100 && calls.empty(); ++i, ::Sleep(50))
        calls = ReadAll(Wide(client.Record()));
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
        config.replace(at, 11, "</login_b>");
        brokenLine = 1 + std::count(config.begin(), config.begin() + at, '\n');
    }));
    const int status = run.Run();
    const std::string log = run.Log();
    EXPECT_EQ(0, status) << log;
    EXPECT_TRUE(Contains(log, "ERROR [config] config.xml refused by the XML parser")) << log;
    // The parser's own position, or the skin checker's reading of the same line.
    const std::string line = "(line " + std::to_string(brokenLine);
    EXPECT_TRUE(Contains(log, line + ", column ") ||
                (Contains(log, "reader: ") && Contains(log, line + ")")))
        << log;
    EXPECT_TRUE(Contains(log, "the launcher ends: the last window closed; exit status 0")) << log;
}

TEST(LauncherLog, LevelOffWritesNothing) {
    LauncherRun run;
    ASSERT_TRUE(run.Built()) << "build the launcher target beside this test";
    ASSERT_TRUE(run.ShipSampleSkin([](std::string& config) {
        config.insert(config.find("</config>"), "<log_level> OFF </log_level>\n");
    }));
    EXPECT_EQ(0, run.Run());
    EXPECT_TRUE(run.SawWindow());
    EXPECT_FALSE(Exists(run.Root() + L"\\appdata\\launcher"));
}

}  // namespace
