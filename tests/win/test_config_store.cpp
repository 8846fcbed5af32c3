// The configuration store against the real XML parser.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "WorkingFolder.h"
#include "app/ConfigStore.h"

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

// Run by the test script from a folder whose double-byte name has a trail byte equal to
// the backslash code, under a double-byte ANSI code page.
TEST_F(ConfigStoreTest, LoginBackgroundUnderADoubleByteFolderName) {
    char module[MAX_PATH];
    DWORD length = ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string path(module, length);
    bool trailBackslash = false;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        if (::IsDBCSLeadByte(static_cast<BYTE>(path[i]))) {
            trailBackslash |= path[i + 1] == '\\';
            ++i;
        }
    }
    if (!trailBackslash) GTEST_SKIP() << "not started from a double-byte folder";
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
