/*
 * Fixes the text of a log line to the byte, along with the rules about it: how a level word is
 * read, which levels pass a threshold, how a line is laid out, cleaned and cut, and when a file is
 * full. The calls are pure functions of their arguments, so a fixed time and process number are
 * enough and no file is opened.
 */
#include <gtest/gtest.h>

#include <string>

#include "diag/portable/LogLine.h"

namespace {

using diag::Level;

// Case and surrounding white space do not matter, but the whole value has to be one of the words:
// "errors" and "off debug" both fall back to Info.
TEST(DiagLevel, ParsesTheFourWordsAndTakesInfoForAnythingElse) {
    const struct {
        const char* value;
        Level level;
    } cases[] = {
        {"off", Level::Off},        {"error", Level::Error},  {"info", Level::Info},
        {"debug", Level::Debug},    {"DEBUG", Level::Debug},  {"  Error\r\n", Level::Error},
        {"", Level::Info},          {"verbose", Level::Info}, {"0", Level::Info},
        {"off debug", Level::Info}, {"errors", Level::Info},  {"\t", Level::Info},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.level, diag::ParseLevel(c.value)) << '"' << c.value << '"';
}

TEST(DiagLevel, ALineIsWrittenUpToItsThreshold) {
    const Level lines[] = {Level::Error, Level::Info, Level::Debug};
    const struct {
        Level threshold;
        bool written[3];
    } cases[] = {
        {Level::Off, {false, false, false}},
        {Level::Error, {true, false, false}},
        {Level::Info, {true, true, false}},
        {Level::Debug, {true, true, true}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.written[i], diag::Passes(lines[i], c.threshold))
                << diag::LevelName(lines[i]) << " at " << diag::LevelName(c.threshold);
    }
    // Off only makes sense as a threshold. A line that carries it is not written even at the most
    // talkative setting.
    EXPECT_FALSE(diag::Passes(Level::Off, Level::Debug));
}

// Most fields have fewer digits than their column, so the expected text proves the zero padding:
// month 5 gives "05" and millisecond 8 gives "008".
diag::LocalTime SomeTime() {
    diag::LocalTime t;
    t.year = 2024;
    t.month = 5;
    t.day = 1;
    t.hour = 9;
    t.minute = 4;
    t.second = 7;
    t.millisecond = 8;
    return t;
}

const unsigned long kPid = 4242;

TEST(DiagLine, TimeProcessLevelAreaMessageOnOneLine) {
    EXPECT_EQ(
        "2024-05-01 09:04:07.008 [4242] INFO  [config] config.xml read: 115 keys\r\n",
        diag::FormatLine(SomeTime(), kPid, Level::Info, "config", "config.xml read: 115 keys"));
    EXPECT_EQ("2024-05-01 09:04:07.008 [4294967295] ERROR [crash] x\r\n",
              diag::FormatLine(SomeTime(), 4294967295ul, Level::Error, "crash", "x"));
    EXPECT_EQ("2024-05-01 09:04:07.008 [0] DEBUG [] \r\n",
              diag::FormatLine(SomeTime(), 0, Level::Debug, "", ""));
}

TEST(DiagLine, ControlCharactersCannotStartAnotherLine) {
    // In the area, spaces and control characters become '_', so the bracketed field stays one
    // word. In the message each control character becomes one space, so "\r\n" leaves two.
    const std::string line =
        diag::FormatLine(SomeTime(), kPid, Level::Info, "a b\n",
                         "one\r\n2024-01-01 00:00:00.000 [1] ERROR [x] forged\tend\x7F");
    EXPECT_EQ(
        "2024-05-01 09:04:07.008 [4242] INFO  [a_b_] one  2024-01-01 00:00:00.000 [1] ERROR [x] "
        "forged end \r\n",
        line);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(DiagLine, UTF8PassesUnchanged) {
    const std::string chinese = "\xE6\x8F\x90\xE7\xA4\xBA";  // "提示"
    EXPECT_NE(std::string::npos, diag::FormatLine(SomeTime(), kPid, Level::Info, "app", chinese)
                                     .find("] " + chinese + "\r\n"));
}

TEST(DiagLine, ALongMessageIsCutWholeCharactersFirst) {
    // 3-byte characters across the limit: the cut never leaves a partial one.
    std::string message;
    while (message.size() < diag::kMaxMessage + 100) message += "\xE4\xB8\xAD";
    const std::string line = diag::FormatLine(SomeTime(), kPid, Level::Info, "x", message);
    const size_t start = line.find("[x] ") + 4;
    // Takes off the "[x] " in front, 4 characters, and the "\r\n" at the end, 2 characters.
    const std::string body = line.substr(start, line.size() - start - 2);
    ASSERT_GE(body.size(), 3u);
    EXPECT_EQ("...", body.substr(body.size() - 3));
    const std::string kept = body.substr(0, body.size() - 3);
    EXPECT_LE(kept.size(), diag::kMaxMessage);
    // Dropping a partial 3-byte character costs at most 2 bytes, so anything shorter means too
    // much was cut. The "..." comes on top of the limit.
    EXPECT_GT(kept.size(), diag::kMaxMessage - 3);
    EXPECT_EQ(0u, kept.size() % 3) << "a character was split";

    const std::string exact(diag::kMaxMessage, 'a');
    const std::string whole = diag::FormatLine(SomeTime(), kPid, Level::Info, "x", exact);
    EXPECT_EQ(std::string::npos, whole.find("...")) << "a message at the limit is not cut";
}

TEST(DiagRotation, TurnsOverBeforeTheFileWouldPassTheLimit) {
    // The sum of size and added bytes is what counts: limit - 10 plus 10 stays, plus 11 turns
    // over.
    const uint64_t limit = diag::kRotateAt;
    EXPECT_EQ(1024u * 1024u, limit);
    const struct {
        uint64_t size, adding;
        bool rotate;
    } cases[] = {
        {0, 10, false},          {0, limit + 5, false},   // an empty file takes any line
        {limit - 10, 10, false}, {limit - 10, 11, true},  // exactly at the limit is still fine
        {limit, 1, true},        {limit + 100, 1, true}, {3, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rotate, diag::ShouldRotate(c.size, c.adding)) << c.size << " + " << c.adding;
    EXPECT_EQ(3, diag::kKeptFiles);
}

TEST(DiagRotation, OlderFilesKeepTheLogExtension) {
    // Number 0 is the current file and has no number in its name; for older ones the number goes
    // before the extension.
    EXPECT_EQ(".log", diag::FileSuffix(0));
    EXPECT_EQ(".1.log", diag::FileSuffix(1));
    EXPECT_EQ(".3.log", diag::FileSuffix(3));
}

}  // namespace
