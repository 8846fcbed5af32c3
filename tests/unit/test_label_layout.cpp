#include "controls/portable/LabelLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using controls::BreakLabelLines;

// Every byte is 10 pixels wide, like a fixed-pitch font; double-byte characters are 20.
int FixedPitch(const char*, std::size_t length) {
    return static_cast<int>(length) * 10;
}

// Lead bytes of a Chinese double-byte code page.
bool ChineseLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
bool NoLeadByte(unsigned char) {
    return false;
}

std::vector<std::string> Break(const std::string& text, int width,
                               bool (*lead)(unsigned char) = NoLeadByte) {
    std::vector<std::string> out;
    for (std::string_view line : BreakLabelLines(text, width, FixedPitch, lead)) {
        out.emplace_back(line);
    }
    return out;
}

struct BreakCase {
    const char* name;
    std::string text;
    int width;
    std::vector<std::string> lines;
};

class LabelLineBreaking : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LabelLineBreaking, GivesTheExpectedLines) {
    const BreakCase& c = GetParam();
    EXPECT_EQ(Break(c.text, c.width), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    SingleByteText, LabelLineBreaking,
    ::testing::Values(
        BreakCase{"EmptyTextGivesNoLine", "", 100, {}},
        BreakCase{"FittingTextIsOneLine", "hello", 50, {"hello"}},
        // "ab cd" is 50 px: one pixel too narrow breaks at the space, which is dropped.
        BreakCase{"TwoWordsOnePixelTooWide", "ab cd", 49, {"ab", "cd"}},
        BreakCase{"TwoWordsExactlyFitting", "ab cd", 50, {"ab cd"}},
        BreakCase{"LongWordBreaksAtLastFittingByte", "abcdefgh", 30, {"abc", "def", "gh"}},
        BreakCase{"WordAfterSpaceTooLong", "a bcdefgh", 40, {"a", "bcde", "fgh"}},
        BreakCase{"OverflowRightAfterSpaceKeepsTheSpace", "abc defg", 40, {"abc ", "defg"}},
        BreakCase{"LeadingSpaceGivesEmptyLine", " abcdef", 40, {"", "abcd", "ef"}},
        BreakCase{"CrLfBreaks", "ab\r\ncd", 100, {"ab", "cd"}},
        BreakCase{"LfCrBreaksToo", "ab\n\rcd", 100, {"ab", "cd"}},
        BreakCase{"LoneLfStaysInLine", "ab\ncd", 100, {"ab\ncd"}},
        BreakCase{"LoneCrStaysInLine", "ab\rcd", 100, {"ab\rcd"}},
        BreakCase{"CrAndLaterLfAreNoPair", "ab\rcd\nef", 100, {"ab\rcd\nef"}},
        BreakCase{"DoubledCrKeepsFirst", "ab\r\r\ncd", 100, {"ab\r", "cd"}},
        BreakCase{"TwoPairsGiveEmptyLine", "ab\r\n\r\ncd", 100, {"ab", "", "cd"}},
        BreakCase{"TrailingPairAddsNoLine", "ab\r\n", 100, {"ab"}},
        BreakCase{"LeadingPairGivesEmptyLine", "\r\nab", 100, {"", "ab"}},
        // The pair ends the line even where its first byte would no longer fit.
        BreakCase{"PairAtTheRightEdge", "abcd\r\nef", 40, {"abcd", "ef"}},
        // Overflowing at the space itself: the part that fits has no space, so the space starts the
        // next line.
        BreakCase{"TabIsAnOrdinaryByte", "a\tb c", 30, {"a\tb", " c"}},
        BreakCase{"NarrowerThanOneCharacter", "abc", 5, {"a", "b", "c"}},
        BreakCase{"NarrowLabelGivesNoEmptyLineAtABreak", "ab\r\ncd", 5, {"a", "b", "c", "d"}},
        BreakCase{"ZeroWidth", "a b", 0, {"a", " ", "b"}},
        BreakCase{"NegativeWidth", "ab", -10, {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelLineBreakingDoubleByte, NeverSplitsADoubleByteCharacter) {
    // Three Chinese characters (GBK for "中文字"), 20 px each.
    const std::string text = "\xD6\xD0\xCE\xC4\xD7\xD6";
    struct Case {
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {60, {text}},
        {50, {"\xD6\xD0\xCE\xC4", "\xD7\xD6"}},
        {39, {"\xD6\xD0", "\xCE\xC4", "\xD7\xD6"}},
        {10, {"\xD6\xD0", "\xCE\xC4", "\xD7\xD6"}},  // narrower than one character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Break(text, c.width, ChineseLeadByte), c.lines) << "width " << c.width;
    }
}

TEST(LabelLineBreakingDoubleByte, TrailByteThatLooksLikeSpaceOrBreakIsNoSpace) {
    // Lead byte 0x81 followed by bytes that would be a space or LF on their own: the code page
    // turns them into one character, which must not be taken for a break point.
    // (Real code pages never use them as trail bytes, but a fuzzer or a stray byte can.)
    const std::string text = std::string("ab\x81 cd\x81\n\r\nx");
    EXPECT_EQ(Break(text, 1000, ChineseLeadByte),
              (std::vector<std::string>{text.substr(0, 8), "x"}))
        << "the LF after a lead byte belongs to that character; only the CR LF after it breaks";
    EXPECT_EQ(Break("ab\x81 cdef", 50, ChineseLeadByte),
              (std::vector<std::string>{"ab\x81 c", "def"}));
}

TEST(LabelLineBreakingDoubleByte, LeadByteAtTheVeryEndIsOneCharacter) {
    EXPECT_EQ(Break("ab\xD6", 100, ChineseLeadByte), std::vector<std::string>{"ab\xD6"});
    EXPECT_EQ(Break("ab\xD6", 20, ChineseLeadByte), (std::vector<std::string>{"ab", "\xD6"}));
}

TEST(LabelLineBreaking, SpaceSearchIsMultibyteAware) {
    using controls::ContainsSingleByteChar;
    EXPECT_TRUE(ContainsSingleByteChar("a\tb", '\t', NoLeadByte));
    EXPECT_FALSE(ContainsSingleByteChar("ab", '\t', NoLeadByte));
    EXPECT_FALSE(ContainsSingleByteChar("a\x81\t", '\t', ChineseLeadByte));
    EXPECT_TRUE(ContainsSingleByteChar("a\x81\t", '\t', NoLeadByte));
    EXPECT_TRUE(
        ContainsSingleByteChar("\x81"
                               "a\t",
                               '\t', ChineseLeadByte));
}

TEST(LabelLineBreaking, MeasuresOnlyWhatTheLineHolds) {
    // The measurer always sees the line built so far, starting at the line's first byte.
    std::vector<std::string> measured;
    auto measure = [&](const char* p, std::size_t n) {
        measured.emplace_back(p, n);
        return static_cast<int>(n) * 10;
    };
    BreakLabelLines("ab cd", 30, measure, NoLeadByte);
    EXPECT_EQ(measured, (std::vector<std::string>{"a", "ab", "ab ", "ab c", "c", "cd"}));
}

TEST(LabelFirstLineTop, PlacesTheBlock) {
    using controls::LabelFirstLineTop;
    struct Case {
        int top, bottom;
        std::size_t lines;
        int height;
        bool center;
        int expected;
    } cases[] = {
        {0, 100, 2, 16, false, 0}, {0, 100, 2, 16, true, 34}, {0, 101, 1, 16, true, 42},
        {0, 20, 3, 16, true, -14}, {0, 20, 1, 23, true, -1},  // rounds toward zero
        {0, 100, 0, 16, true, 50}, {5, 100, 3, 16, false, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LabelFirstLineTop(c.top, c.bottom, c.lines, c.height, c.center), c.expected)
            << c.top << ".." << c.bottom << " lines " << c.lines << " of " << c.height;
    }
}

}  // namespace
