#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/portable/ConfigReport.h"
#include "app/portable/ConfigKeys.h"

namespace {

using configfile::FileState;
using diag::ConfigFacts;
using diag::Level;

// Flattens the lines into one text, so that a failed count assertion shows which lines were
// produced instead of just two numbers.
std::string Joined(const std::vector<diag::ReportLine>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += std::string(diag::LevelName(line.level)) + ": " + line.text + "\n";
    return text;
}

TEST(DiagConfigReport, ReadFileGivesKeyCountAndUnknownKeys) {
    ConfigFacts facts;
    facts.file = FileState::Read;
    facts.loaded = true;
    facts.names = {"#comment", "game_bg", "login_url", "log_level", "LOGIN_BG", "colour"};
    const auto lines = diag::DescribeConfig(facts);
    ASSERT_EQ(2u, lines.size()) << Joined(lines);
    EXPECT_EQ(Level::Info, lines[0].level);
    EXPECT_EQ("config.xml read: 5 keys", lines[0].text) << "comments are no keys";
    EXPECT_EQ(Level::Info, lines[1].level);
    EXPECT_EQ("keys the launcher does not know: LOGIN_BG, colour", lines[1].text);
}

TEST(DiagConfigReport, AllKnownKeysGiveOneLine) {
    ConfigFacts facts;
    facts.file = FileState::Read;
    facts.loaded = true;
    facts.names = {"login_url"};
    const auto lines = diag::DescribeConfig(facts);
    ASSERT_EQ(1u, lines.size()) << Joined(lines);
    EXPECT_EQ("config.xml read: 1 key", lines[0].text);
}

TEST(DiagConfigReport, ManyUnknownKeysAreCounted) {
    ConfigFacts facts;
    facts.file = FileState::Read;
    facts.loaded = true;
    for (int i = 0; i < 25; ++i) facts.names.push_back("k" + std::to_string(100 + i));
    const auto lines = diag::DescribeConfig(facts);
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[1].text.find("k119 and 5 more")) << lines[1].text;
    EXPECT_EQ(std::string::npos, lines[1].text.find("k120"));
}

TEST(DiagConfigReport, MissingFileOrParserIsAnError) {
    ConfigFacts missing;
    auto lines = diag::DescribeConfig(missing);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(Level::Error, lines[0].level);
    EXPECT_NE(std::string::npos, lines[0].text.find("config.xml not found")) << lines[0].text;

    ConfigFacts noParser;
    noParser.file = FileState::Read;
    noParser.parserAvailable = false;
    lines = diag::DescribeConfig(noParser);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(Level::Error, lines[0].level);
    EXPECT_NE(std::string::npos, lines[0].text.find("XML parser is not available"))
        << lines[0].text;
}

// A file that could not be had is named for what kept it, never as an XML error, and every
// configuration that cannot be used ends the launcher.
TEST(DiagConfigReport, AFileThatCannotBeHadIsNamedForWhatKeptIt) {
    const struct {
        const char* name;
        FileState file;
        std::string line;
    } cases[] = {
        {"missing", FileState::Missing,
         "config.xml not found in the current directory; the player is told and the launcher "
         "ends"},
        {"locked", FileState::Locked,
         "config.xml is locked by another program: 32 (In use.), still after 2 s; the player is "
         "told and the launcher ends"},
        {"unreadable", FileState::Unreadable,
         "config.xml cannot be read: 32 (In use.); the player is told and the launcher ends"},
        {"too large", FileState::TooLarge,
         "config.xml is too large: 5242880 bytes, over the 4194304 bytes (4 MiB) the launcher "
         "reads; not read; the player is told and the launcher ends"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigFacts facts;
        facts.file = c.file;
        facts.systemError = "32 (In use.)";
        facts.size = 5u * 1024 * 1024;
        // What a parser says about bytes it never got must not show.
        facts.reason = "no root element";
        facts.errorCode = static_cast<long>(0x80004005);
        const auto lines = diag::DescribeConfig(facts);
        ASSERT_EQ(1u, lines.size()) << Joined(lines);
        EXPECT_EQ(Level::Error, lines[0].level);
        EXPECT_EQ(c.line, lines[0].text);
    }
}

TEST(DiagConfigReport, RefusalNamesTheParsersReasonAndPosition) {
    ConfigFacts facts;
    facts.file = FileState::Read;
    facts.errorCode = static_cast<long>(0xC00CE502);
    facts.reason = "End tag 'a' does not match the start tag 'b'.\r\n";
    facts.line = 3;
    facts.column = 17;
    const auto lines = diag::DescribeConfig(facts);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(Level::Error, lines[0].level);
    EXPECT_EQ(
        "config.xml refused by the XML parser: End tag 'a' does not match the start tag 'b' "
        "(line 3, column 17) [0xC00CE502]; the player is told and the launcher ends",
        lines[0].text);
}

TEST(DiagConfigReport, WithoutAPositionTheSkinReaderGivesOne) {
    ConfigFacts facts;
    facts.file = FileState::Read;
    facts.errorCode = 1;
    diag::ReadWithSkinReader(
        "<config>\n  <login_url>x</login_url>\n  <game_bg>y</game_b>\n</config>\n", facts);
    EXPECT_TRUE(facts.readerUsed);
    EXPECT_FALSE(facts.readerOk);
    EXPECT_EQ(3, facts.readerLine);
    const auto lines = diag::DescribeConfig(facts);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].text.find("refused by the XML parser")) << lines[0].text;
    EXPECT_NE(std::string::npos, lines[0].text.find("the parser gives no position"))
        << lines[0].text;
    EXPECT_NE(std::string::npos, lines[0].text.find("the skin checker's reader: "))
        << lines[0].text;
    EXPECT_NE(std::string::npos, lines[0].text.find("(line 3)")) << lines[0].text;
}

TEST(DiagConfigReport, TheSkinReaderMayFindNoFault) {
    ConfigFacts facts;
    facts.file = FileState::Read;
    diag::ReadWithSkinReader("<config><a>1</a></config>", facts);
    EXPECT_TRUE(facts.readerOk);
    const auto lines = diag::DescribeConfig(facts);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].text.find("finds no fault")) << lines[0].text;
}

TEST(DiagConfigReport, LogLevelIsAnOptionalKnownKey) {
    skin::ValueKind kind;
    EXPECT_TRUE(skin::FindKey("log_level", kind));
    EXPECT_FALSE(skin::FindKey("LOG_LEVEL", kind));
    EXPECT_EQ("log_level", skin::NearestKey("log_levle"));
    for (const auto& key : skin::KnownKeys())
        EXPECT_NE("log_level", key.name) << "a skin without it is complete";
    ConfigFacts facts;
    facts.file = FileState::Read;
    facts.loaded = true;
    facts.names = {"log_level"};
    EXPECT_EQ(1u, diag::DescribeConfig(facts).size());
}

}  // namespace
