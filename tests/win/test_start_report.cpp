// What the log shows of the player's folders, with the system's own folders and account: the
// start lines from a current directory and a program folder under the profile and elsewhere,
// and local file addresses. The profile and the known folders appear by their names, the
// account's name nowhere (under Wine it is the Linux login's, "root" say).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "WorkingFolder.h"
#include "diag/Log.h"
#include "winlib/Text.h"

namespace {

std::string Utf8(const std::wstring& text) {
    return winlib::ToNarrow(text.data(), text.size(), CP_UTF8);
}
std::wstring Wide(const std::string& text) {
    return winlib::ToWide(text, CP_ACP);
}
std::string Ansi(const std::wstring& text) {
    return winlib::ToNarrow(text.data(), text.size(), CP_ACP);
}

std::wstring Environment(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 32768);
    return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

std::wstring Account() {
    wchar_t name[257];
    DWORD length = 257;
    return ::GetUserNameW(name, &length) && length > 1 ? std::wstring(name, length - 1)
                                                       : std::wstring();
}

std::wstring Stamp() {
    return L"start-report-" + std::to_wstring(::GetCurrentProcessId());
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

bool Names(const std::string& text, const std::wstring& account) {
    return Lower(text).find(Lower(Utf8(account))) != std::string::npos;
}

// The message of the last line that holds `part`, from `part` on; empty when none does.
std::string LastLineWith(const std::string& log, const std::string& part) {
    const size_t at = log.rfind(part);
    if (at == std::string::npos) return std::string();
    return log.substr(at, log.find("\r\n", at) - at);
}

// `base`\`below`, made while the object lives, `base` removed with all it holds after.
class Tree {
  public:
    Tree(const std::wstring& base, const std::wstring& below) : m_base(base), m_leaf(base) {
        ::CreateDirectoryW(m_base.c_str(), nullptr);
        size_t from = 0;
        while (from <= below.size()) {
            const size_t to = std::min(below.find(L'\\', from), below.size());
            m_leaf += L"\\" + below.substr(from, to - from);
            ::CreateDirectoryW(m_leaf.c_str(), nullptr);
            from = to + 1;
        }
    }
    // A folder that is a current directory cannot be removed: the test may have left it there.
    ~Tree() {
        wchar_t current[MAX_PATH * 2];
        const DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 2, current);
        if (length > 0 && length < MAX_PATH * 2 &&
            ::CompareStringOrdinal(
                current, static_cast<int>(std::min<size_t>(length, m_base.size())), m_base.c_str(),
                static_cast<int>(m_base.size()), TRUE) == CSTR_EQUAL)
            ::SetCurrentDirectoryW(m_base.substr(0, m_base.find_last_of(L'\\') + 1).c_str());
        testfs::WorkingFolder::Remove(m_base);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    const std::wstring& Leaf() const { return m_leaf; }
    bool Made() const { return ::GetFileAttributesW(m_leaf.c_str()) != INVALID_FILE_ATTRIBUTES; }

  private:
    std::wstring m_base;
    std::wstring m_leaf;
};

// The log goes to a local application data folder of the test's own; the profile, the
// account and every other folder are the system's.
class StartReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_work = std::make_unique<testfs::WorkingFolder>("startreport");
        m_appData = Wide(m_work->Path("appdata"));
        ::CreateDirectoryW(m_appData.c_str(), nullptr);
        m_hadLocalAppData = !Environment(L"LOCALAPPDATA").empty();
        m_localAppData = Environment(L"LOCALAPPDATA");
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", m_appData.c_str());
        m_account = Account();
        m_profile = Environment(L"USERPROFILE");
        ASSERT_FALSE(m_account.empty());
        ASSERT_FALSE(m_profile.empty());
    }
    void TearDown() override {
        diag::Close();
        ::SetEnvironmentVariableW(L"LOCALAPPDATA",
                                  m_hadLocalAppData ? m_localAppData.c_str() : nullptr);
        m_work.reset();
    }
    std::string Log() const {
        return testfs::ReadAll(m_appData + L"\\test_start_report\\logs\\test_start_report.log");
    }

    std::unique_ptr<testfs::WorkingFolder> m_work;
    std::wstring m_appData, m_localAppData, m_account, m_profile;
    bool m_hadLocalAppData = false;
};

TEST_F(StartReportTest, TheCurrentDirectoryNamesTheProfileAndHidesTheAccount) {
    // Under the profile, with the account's name once more below it; and outside every known
    // folder, as "D:\Users\<name>\Games" is on a player's machine.
    Tree underProfile(m_profile + L"\\" + Stamp(), L"Games\\" + m_account);
    Tree elsewhere(L"C:\\" + Stamp(), L"Users\\" + m_account + L"\\Games");
    ASSERT_TRUE(underProfile.Made());
    ASSERT_TRUE(elsewhere.Made());
    const struct {
        const std::wstring& folder;
        std::string logged;
    } cases[] = {
        {underProfile.Leaf(), "%USERPROFILE%\\" + Utf8(Stamp()) + "\\Games\\%USERNAME%"},
        {elsewhere.Leaf(), "C:\\" + Utf8(Stamp()) + "\\Users\\%USERNAME%\\Games"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(::SetCurrentDirectoryW(c.folder.c_str()));
        diag::Start();
        diag::SetLevel("info");
        diag::Flush();
        diag::Close();
        const std::string line = LastLineWith(Log(), "current directory ");
        EXPECT_EQ("current directory " + c.logged, line);
        EXPECT_FALSE(Names(line, m_account)) << line;
    }
}

TEST_F(StartReportTest, AProgramUnderTheProfileIsNamedWithoutTheAccount) {
    Tree place(m_profile + L"\\" + Stamp(), m_account + L"\\Game");
    ASSERT_TRUE(place.Made());
    wchar_t self[MAX_PATH];
    const std::wstring exe(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH));
    const std::wstring copy = place.Leaf() + L"\\test_start_report.exe";
    ASSERT_TRUE(::CopyFileW(exe.c_str(), copy.c_str(), FALSE));
    std::wstring command = L"\"" + copy +
                           L"\" --gtest_brief=1 --gtest_also_run_disabled_tests "
                           L"--gtest_filter=DISABLED_StartReportChild.*";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(copy.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 place.Leaf().c_str(), &startup, &process));
    ASSERT_EQ(0u, testproc::ExitStatusOf(process, 60000)) << "the child's failures are above";
    const std::string log = Log();
    const std::string masked = "%USERPROFILE%\\" + Utf8(Stamp()) + "\\%USERNAME%\\Game";
    const std::string program = LastLineWith(log, "program folder ");
    const std::string current = LastLineWith(log, "current directory ");
    EXPECT_EQ("program folder " + masked, program) << log;
    EXPECT_EQ("current directory " + masked, current) << log;
    EXPECT_FALSE(Names(program + current, m_account)) << log;
}

// Run only by the test above, from a copy of this program under the profile.
TEST(DISABLED_StartReportChild, WritesTheStartLines) {
    diag::Start();
    diag::SetLevel("info");
    diag::Flush();
    diag::Close();
}

TEST_F(StartReportTest, LocalFileAddressesNameTheProfileAndHideTheAccount) {
    std::wstring profile = m_profile;
    std::replace(profile.begin(), profile.end(), L'\\', L'/');
    const struct {
        std::string address;
        std::string logged;
    } cases[] = {
        {"file:///" + Ansi(profile) + "/Game/pages/login.html?ticket=x",
         "file:///%USERPROFILE%/Game/pages/login.html"},
        {Ansi(m_profile) + "\\Game\\pages\\login.html", "%USERPROFILE%\\Game\\pages\\login.html"},
        {"file:///D:/Games/" + Ansi(m_account) + "/login.html",
         "file:///D:/Games/%USERNAME%/login.html"},
        // An address of the web is the server's business.
        {"http://games.example/" + Ansi(m_account) + "/login.html",
         "http://games.example/" + Ansi(m_account) + "/login.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.logged, diag::Address(c.address)) << c.address;
}

// The login background's line names its full path: under the profile, by the profile's name.
TEST_F(StartReportTest, AnImageLineNamesTheProfileAndHidesTheAccount) {
    diag::Start();
    diag::SetLevel("info");
    diag::ImageNotLoaded("login_bg", m_profile + L"\\" + m_account + L"\\Game\\data\\bg.png",
                         nullptr);
    diag::Flush();
    diag::Close();
    const std::string line = LastLineWith(Log(), "login_bg: ");
    EXPECT_EQ(0u, line.find("login_bg: %USERPROFILE%\\%USERNAME%\\Game\\data\\bg.png not loaded: "))
        << line;
    EXPECT_FALSE(Names(line, m_account)) << line;
}

}  // namespace
