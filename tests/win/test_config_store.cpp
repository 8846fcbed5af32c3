// The configuration store against the real XML parser.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "WorkingFolder.h"
#include "app/ConfigStore.h"
#include "app/portable/ConfigFile.h"
#include "winlib/Handles.h"
#include "winlib/Text.h"

namespace {

// Runs each test in a fresh empty folder, the process's current directory, with an empty
// store, as at start-up.
class ConfigStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CConfigStore::Instance();  // initialises COM, as at start-up
        m_folder = std::make_unique<testfs::WorkingFolder>("cfgtest");
        CConfigStore::Instance().Reset({});
    }
    void TearDown() override {
        m_folder.reset();
        CConfigStore::Instance().Reset({});
    }
    static void Write(const std::string& bytes) {
        std::ofstream out("config.xml", std::ios::binary);
        out << bytes;
    }
    static CConfigStore& Store() { return CConfigStore::Instance(); }

    std::unique_ptr<testfs::WorkingFolder> m_folder;
};

TEST_F(ConfigStoreTest, ReadsEveryChildOfTheRootAsKeyAndText) {
    Write(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<config>\n"
        "  <login_url>http://a/</login_url>\n"
        "  <login_bg>one.png</login_bg>\n"
        "  <login_bg>two.png</login_bg>\n"
        "  <LOGIN_URL>http://upper/</LOGIN_URL>\n"
        "  <game_title colour=\"red\"/>\n"
        "  <game_title_r attr=\"9\">  </game_title_r>\n"
        "  <game_bg>bg<b>_nested</b>.bmp</game_bg>\n"
        "  <!-- game_title_g: 5 -->\n"
        "  <game_title_posx>-12</game_title_posx>\n"
        "  <game_paybtn_tips>a &amp; b &lt;c&gt;</game_paybtn_tips>\n"
        "</config>\n");
    Store().Load();
    EXPECT_EQ(Store().Value("login_url"), "http://a/");
    EXPECT_EQ(Store().Value("login_bg"), "two.png");  // the last occurrence counts
    EXPECT_EQ(Store().Value("LOGIN_URL"), "http://upper/");
    EXPECT_EQ(Store().Value("game_title"), "");  // attributes are ignored
    EXPECT_EQ(Store().Value("game_bg"), "bg_nested.bmp");
    EXPECT_EQ(Store().Value("game_title_g"), "");  // a comment defines nothing
    EXPECT_EQ(Store().IntValue("game_title_posx"), -12);
    EXPECT_EQ(Store().Value("game_paybtn_tips"), "a & b <c>");
    EXPECT_EQ(Store().ImagePath("game_bg"), "data\\bg_nested.bmp");
}

TEST_F(ConfigStoreTest, UndefinedKeysReadEmptyAndAreRecorded) {
    Write("<c><a>1</a></c>");
    Store().Load();
    EXPECT_EQ(Store().Value("missing"), "");
    EXPECT_EQ(Store().IntValue("missing"), 0);
    EXPECT_EQ(Store().Table().count("missing"), 1u);
    CString copy = "old";
    Store().CopyValue("a", copy);
    EXPECT_STREQ(copy, "1");
}

TEST_F(ConfigStoreTest, CharactersOutsideTheCodePageBecomeTheDefaultCharacter) {
    // U+4E2D and U+0416 are in no single-byte Western code page; é is in 1252.
    Write(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><c><game_title>\xE4\xB8\xAD\xD0\x96"
        "x\xC3\xA9</game_title></c>");
    Store().Load();
    std::string expected;
    const wchar_t wide[] = L"\x4E2D\x0416x\x00E9";
    char buffer[32] = {};
    ::WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, sizeof(buffer), nullptr, nullptr);
    EXPECT_EQ(Store().Value("game_title"), std::string(buffer));
    if (::GetACP() == 1252) {
        EXPECT_EQ(Store().Value("game_title"), "??x\xE9");
    }
}

// The values in UTF-16 as the file writes them, in its own encoding: they keep what the ANSI
// code page lacks, which the 8-bit values turn into '?'. The launcher's texts fall back to their
// built-in ones when absent or empty.
class WideValues : public ConfigStoreTest {
  protected:
    void ExpectTheFilesOwn();
};

void WideValues::ExpectTheFilesOwn() {
    CConfigStore& store = CConfigStore::Instance();
    // Chinese, Ukrainian (Ї and є are in no Chinese code page) and Latin.
    const std::wstring mixed = L"\x661F\x57DF \x0407\x0436\x0430\x043A \x0454 x";
    const std::string mixedUtf8 = winlib::ToNarrow(mixed.data(), mixed.size(), CP_UTF8);
    std::string utf16 = "\xFF\xFE";
    const std::wstring wideXml = L"<c><message_caption>" + mixed + L"</message_caption></c>";
    for (wchar_t c : wideXml) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    const struct {
        const char* what;
        std::string bytes;
        std::wstring value;
    } files[] = {
        {"UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><c><message_caption>" + mixedUtf8 +
             "</message_caption></c>",
         mixed},
        {"UTF-16 with its byte-order mark", utf16, mixed},
        // 星域 Ж, all of it in code page 936.
        {"GBK as declared",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><c><message_caption>\xD0\xC7\xD3\xF2 "
         "\xA7\xA8</message_caption></c>",
         L"\x661F\x57DF \x0416"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        Write(f.bytes);
        store.Reset({});
        store.Load();
        EXPECT_EQ(f.value, store.WideValue("message_caption"));
        EXPECT_EQ(f.value, store.Text("message_caption"));
        std::string exact;
        const bool held = winlib::ToNarrowExact(f.value.data(), f.value.size(), CP_ACP, exact);
        EXPECT_EQ(held ? exact : winlib::ToNarrow(f.value.data(), f.value.size(), CP_ACP),
                  store.Value("message_caption"));
        if (f.value == mixed) {
            EXPECT_FALSE(held) << "a text the code page does not hold";
        }
    }

    Write(
        "<c><game_title>x</game_title><game_traymenu_open>  </game_traymenu_open>"
        "<error_page_hint/></c>");
    store.Reset({});
    store.Load();
    EXPECT_EQ(L"", store.WideValue("message_caption"));
    EXPECT_EQ(L"\x63D0\x793A", store.Text("message_caption"));     // absent: 提示
    EXPECT_EQ(L"\x6253\x5F00", store.Text("game_traymenu_open"));  // blank: 打开
    EXPECT_EQ(L"\x8BF7\x6309 F5 \x952E\x91CD\x8BD5\x3002", store.Text("error_page_hint"));
    EXPECT_EQ(L"", store.Text("game_closebtn_callbacktips")) << "not one of the launcher's texts";
    EXPECT_EQ(L"x", store.Text("game_title"));
    EXPECT_EQ(1u, store.Table().count("message_caption")) << "asked for, so recorded";

    // A table given another way has 8-bit values only, read in the code page.
    store.Reset({{"message_caption", "Notice \xE9"}});
    EXPECT_EQ(winlib::ToWide(std::string("Notice \xE9"), CP_ACP),
              store.WideValue("message_caption"));
}

TEST_F(WideValues, AreTheFilesOwnUnderAWesternCodePage) {
    ASSERT_EQ(1252u, ::GetACP()) << "the Western ANSI code page (LC_ALL=C.UTF-8)";
    ExpectTheFilesOwn();
}

// Needs code page 936: the test command runs the double-byte tests under LC_ALL=zh_CN.UTF-8.
TEST_F(WideValues, AreTheFilesOwnUnderTheDoubleByteCodePage) {
    ASSERT_EQ(936u, ::GetACP()) << "the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
    ExpectTheFilesOwn();
}

struct BadFile {
    const char* name;
    std::string bytes;
    bool write;
};

TEST_F(ConfigStoreTest, UnusableFilesLeaveTheTableEmpty) {
    const BadFile cases[] = {
        {"missing", "", false},
        {"empty", "", true},
        {"binary", std::string("\x00\xFF\xFE\x01\x02<c>", 8), true},
        {"malformed", "<c><a>1</a>", true},
        {"mismatched", "<c><a>1</b></c>", true},
        {"rootless", "<?xml version=\"1.0\"?>", true},
        {"two roots", "<c><a>1</a></c><d><b>2</b></d>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileA("config.xml");
        if (c.write) Write(c.bytes);
        Store().Reset({});
        Store().Load();
        EXPECT_TRUE(Store().Table().empty());
    }
}

TEST_F(ConfigStoreTest, LargeValuesAndManyKeys) {
    std::string big(1 << 20, 'v');
    std::string xml = "<c><big>" + big + "</big>";
    for (int i = 0; i < 10000; ++i)
        xml += "<k" + std::to_string(i) + ">" + std::to_string(i) + "</k" + std::to_string(i) + ">";
    xml += "</c>";
    Write(xml);
    Store().Load();
    EXPECT_EQ(Store().Value("big").size(), big.size());
    EXPECT_EQ(Store().Table().size(), 10001u);
    EXPECT_EQ(Store().IntValue("k9999"), 9999);
}

using FileState = CConfigStore::FileState;
using testfs::HeldFile;
using testfs::MakeFileOfSize;

TEST_F(ConfigStoreTest, AFileHeldByAnotherProgramForAMomentIsWaitedFor) {
    Write("<c><login_url>http://a/</login_url></c>");
    HeldFile held(L"config.xml", 500);
    ASSERT_TRUE(held.Held());
    Store().Load();
    EXPECT_EQ(FileState::Read, Store().LastLoad().file);
    EXPECT_TRUE(Store().LastLoad().Usable());
    EXPECT_EQ("http://a/", Store().Value("login_url"));
}

TEST_F(ConfigStoreTest, AFileStillHeldIsNamedLockedNeverAnXmlError) {
    Write("<c><login_url>http://a/</login_url></c>");
    HeldFile held(L"config.xml");
    ASSERT_TRUE(held.Held());
    Store().Load();
    const CConfigStore::LoadResult& load = Store().LastLoad();
    EXPECT_EQ(FileState::Locked, load.file);
    EXPECT_EQ(static_cast<unsigned long>(ERROR_SHARING_VIOLATION), load.systemError);
    EXPECT_FALSE(load.Usable());
    EXPECT_EQ(0, load.errorCode) << "the parser never saw it";
    EXPECT_EQ("", load.reason);
    EXPECT_TRUE(Store().Table().empty());
}

// What kept each file from use, and where it was looked for. A file over the limit is never
// read: one of 4 GiB and a byte would be read in a 32-bit size as one byte, and whole it
// would not fit in the process.
TEST_F(ConfigStoreTest, EachUnusableFileIsNamedForWhatKeptIt) {
    const uint64_t limit = configfile::kMaxBytes;
    const struct {
        const char* name;
        std::function<bool()> make;
        FileState file;
        unsigned long systemError;
        uint64_t size;
    } cases[] = {
        {"missing", [] { return true; }, FileState::Missing, ERROR_FILE_NOT_FOUND, 0},
        {"a folder", [] { return ::CreateDirectoryA("config.xml", nullptr) != FALSE; },
         FileState::Unreadable, ERROR_ACCESS_DENIED, 0},
        {"a byte over the limit", [=] { return MakeFileOfSize(L"config.xml", limit + 1); },
         FileState::TooLarge, 0, limit + 1},
        {"5 MiB", [] { return MakeFileOfSize(L"config.xml", 5u << 20); }, FileState::TooLarge, 0,
         5u << 20},
        {"4 GiB and a byte", [] { return MakeFileOfSize(L"config.xml", (uint64_t{1} << 32) + 1); },
         FileState::TooLarge, 0, (uint64_t{1} << 32) + 1},
        {"not XML", [] { return MakeFileOfSize(L"config.xml", 100); }, FileState::Read, 0, 100},
    };
    const std::wstring expectedPath = winlib::ToWide(m_folder->Path("config.xml"), CP_ACP);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileA("config.xml");
        ::RemoveDirectoryA("config.xml");
        ASSERT_TRUE(c.make());
        Store().Reset({});
        Store().Load();
        const CConfigStore::LoadResult& load = Store().LastLoad();
        EXPECT_EQ(c.file, load.file);
        EXPECT_EQ(c.systemError, load.systemError);
        EXPECT_EQ(c.size, load.size);
        EXPECT_FALSE(load.Usable());
        EXPECT_FALSE(load.loaded);
        EXPECT_EQ(expectedPath, load.path);
        EXPECT_TRUE(Store().Table().empty());
        // Only bytes the parser saw are kept for a second reading.
        EXPECT_EQ(c.file == FileState::Read ? c.size : 0u, load.refusedBytes.size());
    }
    ::DeleteFileA("config.xml");
    ::RemoveDirectoryA("config.xml");
}

// A file of exactly the limit is read whole, its last key too.
TEST_F(ConfigStoreTest, AFileOfTheLimitIsReadWhole) {
    const std::string head = "<c><first>1</first><!--";
    const std::string tail = "--><last>yes</last></c>";
    Write(head + std::string(configfile::kMaxBytes - head.size() - tail.size(), 'x') + tail);
    Store().Load();
    EXPECT_EQ(configfile::kMaxBytes, Store().LastLoad().size);
    EXPECT_TRUE(Store().LastLoad().Usable());
    EXPECT_EQ("1", Store().Value("first"));
    EXPECT_EQ("yes", Store().Value("last"));
}

// The parser gets the file's bytes, not its name: it must still honour their byte-order mark
// and encoding declaration.
TEST_F(ConfigStoreTest, TheFilesEncodingIsHonoured) {
    const std::wstring title = L"x\x4E2Dy";  // U+4E2D: E4 B8 AD in UTF-8, D6 D0 in GBK
    std::string utf16 = "\xFF\xFE";
    for (wchar_t unit : L"<c><t>" + title + L"</t></c>") {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><c><t>x\xE4\xB8\xADy</t></c>"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<c><t>x\xE4\xB8\xADy</t></c>"},
        {"UTF-16 with a byte-order mark", utf16},
        {"GBK", "<?xml version=\"1.0\" encoding=\"GBK\"?><c><t>x\xD6\xD0y</t></c>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        Store().Reset({});
        Store().Load();
        EXPECT_TRUE(Store().LastLoad().Usable());
        EXPECT_EQ(winlib::ToNarrow(title.data(), title.size(), CP_ACP), Store().Value("t"));
    }
}

// The login background lies under the program's folder, whatever the current directory.
TEST_F(ConfigStoreTest, LoginBackgroundComesFromTheProgramFolder) {
    Write("<c><login_bg>bg.png</login_bg></c>");
    Store().Load();
    char module[MAX_PATH];
    ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string folder(module);
    folder.resize(folder.rfind('\\'));
    EXPECT_EQ(Store().LoginBackgroundPath(), folder + "\\data\\bg.png");
}

// Whether this program's ANSI path holds a double-byte character whose trail byte is the
// backslash code.
bool StartedFromTrailBackslashFolder() {
    char module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    for (DWORD i = 0; i + 1 < length; ++i) {
        if (!::IsDBCSLeadByte(static_cast<BYTE>(module[i]))) continue;
        if (module[i + 1] == '\\') return true;
        ++i;
    }
    return false;
}

// Copies this program to a folder whose name ends with U+4E57, which code page 936 writes as
// the bytes 81 5C, under a name that holds the character too (so that the last 5C byte of the
// path is no separator), runs `test` there and answers whether it ran and passed.
::testing::AssertionResult RunFromATrailBackslashFolder(const char* test) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"cfg-" + std::to_wstring(::GetCurrentProcessId()) + L"-\x4E57";
    const std::wstring program = folder + L"\\test_config_store-\x4E57.exe";
    // The report stays out of the double-byte folder: only the program needs to be there.
    const std::wstring report =
        std::wstring(temp) + L"cfg-report-" + std::to_wstring(::GetCurrentProcessId()) + L".xml";
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (!::CreateDirectoryW(folder.c_str(), nullptr) || !::CopyFileW(self, program.c_str(), FALSE))
        return ::testing::AssertionFailure() << "could not make the double-byte folder";

    std::wstring command = L"\"" + program + L"\" --gtest_brief=1 --gtest_filter=" +
                           std::wstring(test, test + std::strlen(test)) +
                           L" --gtest_output=xml:\"" + report + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    DWORD status = 99;
    if (::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process))
        status = testproc::ExitStatusOf(process, 60000);
    std::string xml;
    if (FILE* in = ::_wfopen(report.c_str(), L"rb")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), in)) > 0;) xml.append(chunk, n);
        std::fclose(in);
    }
    ::DeleteFileW(report.c_str());
    ::DeleteFileW(program.c_str());
    ::RemoveDirectoryW(folder.c_str());
    // A filter that matches nothing passes as well: the report says the one test ran.
    const bool ranOne = xml.find("<testsuites tests=\"1\" failures=\"0\"") != std::string::npos;
    if (status == 0 && ranOne) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the run from the double-byte folder ended with "
                                         << status << ", report: " << xml.substr(0, 300);
}

// Needs code page 936: the test command runs the double-byte tests under LC_ALL=zh_CN.UTF-8.
// Started from an ordinary folder, the program runs this test again from one whose name ends
// a double-byte character with the byte of a backslash.
TEST_F(ConfigStoreTest, LoginBackgroundUnderADoubleByteFolderName) {
    ASSERT_EQ(936u, ::GetACP()) << "the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
    if (!StartedFromTrailBackslashFolder()) {
        EXPECT_TRUE(RunFromATrailBackslashFolder(
            "ConfigStoreTest.LoginBackgroundUnderADoubleByteFolderName"));
        return;
    }
    Write("<c><login_bg>bg.png</login_bg></c>");
    Store().Load();
    // The folder is everything before the file name, as the wide path tells it.
    wchar_t wide[MAX_PATH];
    ::GetModuleFileNameW(nullptr, wide, MAX_PATH);
    std::wstring wfolder(wide);
    wfolder.resize(wfolder.rfind(L'\\'));
    char folder[MAX_PATH * 2] = {};
    ::WideCharToMultiByte(CP_ACP, 0, wfolder.c_str(), -1, folder, sizeof(folder), nullptr, nullptr);
    EXPECT_EQ(Store().LoginBackgroundPath(), std::string(folder) + "\\data\\bg.png");
}

}  // namespace
