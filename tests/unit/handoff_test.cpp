/*
 * Tests how Decide turns a URL and the flag from earlier navigations into a new flag, an action
 * and a parameter string. The cases run without a lead-byte test first, then with GbkLeadByte,
 * where a second byte must not count as a mark. The last test checks the two searches directly.
 */
#include "browser/portable/HandOff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using handoff::Action;
using handoff::Decide;

// A GBK-like code page: bytes 0x81..0xFE start a double-byte character.
bool GbkLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

// One navigation and the expected outcome; `flagAfter` is also what the next step starts from.
struct Step {
    const char* url;
    bool flagAfter;
    Action action;
    const char* params;
};

// One process: the flag carries over from navigation to navigation.
TEST(HandOff, SequenceOfOneProcess) {
    const std::vector<Step> steps = {
        {"http://h/a/b.html#x", false, Action::None, ""},
        {"file:///C:/g/web\\main.html", true, Action::None, ""},
        {"http://h/g/start.html", true, Action::None, ""},
        {"https://h/g/start.html#abc", true, Action::None, ""},
        {"http://h/g/start.html#abc", true, Action::StartClient, "abc|http://h/g/"},
    };
    bool flag = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.url);
        const handoff::Decision d = Decide(step.url, flag);
        EXPECT_EQ(step.flagAfter, d.mainPageSeen);
        EXPECT_EQ(step.action, d.action);
        // With Action::None the parameters are left unchecked.
        if (d.action != Action::None) {
            EXPECT_EQ(step.params, d.params);
        }
        flag = d.mainPageSeen;
    }
}

struct ParamCase {
    const char* url;
    Action action;
    const char* params;
};

class HandOffParams : public ::testing::TestWithParam<ParamCase> {};

TEST_P(HandOffParams, CutsFragmentAndBase) {
    const ParamCase& c = GetParam();
    // The flag goes in as true, so the outcome depends on the URL alone.
    const handoff::Decision d = Decide(c.url, true);
    EXPECT_TRUE(d.mainPageSeen);
    EXPECT_EQ(c.action, d.action);
    if (c.action != Action::None) {
        EXPECT_EQ(c.params, d.params);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FlagSet, HandOffParams,
    ::testing::Values(
        ParamCase{"http://h/p#", Action::StartClient, "|http://h/"},
        ParamCase{"http://h/a#b/c", Action::StartClient, "b/c|http://h/a#b/"},
        ParamCase{"http://h/a#b#c", Action::StartClient, "b#c|http://h/"},
        ParamCase{"https://h/x?u=http://k/y#f", Action::StartClient, "f|https://h/x?u=http://k/"},
        ParamCase{"http://#", Action::StartClient, "|http://"},
        ParamCase{"#x http://h", Action::StartClient, "x http://h|#x http://"},
        ParamCase{"http://h/a#user=1&key=a b|c", Action::StartClient, "user=1&key=a b|c|http://h/"},
        // Case matters: neither mark is found in another case.
        ParamCase{"HTTP://h/a#b", Action::None, ""}, ParamCase{"http:/h/a#b", Action::None, ""},
        ParamCase{"http://h/a", Action::None, ""}, ParamCase{"", Action::None, ""},
        // Texts that could change the client's command line are refused.
        ParamCase{"http://h/a#x\" -evil", Action::UnsafeParams, "x\" -evil|http://h/"},
        ParamCase{"http://h/a\"b/c#x", Action::UnsafeParams, "x|http://h/a\"b/"},
        ParamCase{"http://h/a#x\ny", Action::UnsafeParams, "x\ny|http://h/"},
        ParamCase{"http://h/a#x\ty", Action::UnsafeParams, "x\ty|http://h/"},
        ParamCase{"http://h/a#x\x7fy", Action::UnsafeParams, "x\x7fy|http://h/"},
        ParamCase{"http://h/a#\x01", Action::UnsafeParams, "\x01|http://h/"}));

// The mark is looked for before the action is chosen, so one URL can set the flag and start the
// client.
TEST(HandOff, MainPageAndClientAddressInOneNavigation) {
    const handoff::Decision d = Decide("http://h/web\\main/s.html#go", false);
    EXPECT_TRUE(d.mainPageSeen);
    EXPECT_EQ(Action::StartClient, d.action);
    EXPECT_EQ("go|http://h/web\\main/", d.params);
}

TEST(HandOff, MarkIsCaseSensitiveAndUsesBackslash) {
    EXPECT_FALSE(Decide("http://h/web/main#x", false).mainPageSeen);
    EXPECT_FALSE(Decide("http://h/Web\\Main#x", false).mainPageSeen);
    EXPECT_TRUE(Decide("C:\\g\\web\\main.html", false).mainPageSeen);
}

TEST(HandOff, EmbeddedNulIsPartOfTheUrl) {
    // The explicit length of 14 keeps the NUL and the 'y'; without it the string would end at
    // "#x".
    const std::string url("http://h/a#x\0y", 14);
    const handoff::Decision d = Decide(url, true);
    EXPECT_EQ(Action::UnsafeParams, d.action);
}

// A byte inside a double-byte character never matches.
TEST(HandOff, DoubleByteCharactersHideTheirSecondByte) {
    // 'w' as second byte of a character: no main-page mark.
    EXPECT_FALSE(Decide("file:///C:/\x81web\\main.html", false, GbkLeadByte).mainPageSeen);
    // The same bytes without a lead-byte test do contain the mark.
    EXPECT_TRUE(Decide("file:///C:/\x81web\\main.html", false, nullptr).mainPageSeen);

    // '#' as second byte: no fragment.
    EXPECT_EQ(Action::None, Decide("http://h/\x81#abc", true, GbkLeadByte).action);

    // '/' as second byte: not the last slash.
    handoff::Decision d = Decide("http://h/a\x81/b#x", true, GbkLeadByte);
    // The pair 0x81 '/' is skipped, so the base ends at the slash after the host.
    EXPECT_EQ(Action::StartClient, d.action);
    EXPECT_EQ("x|http://h/", d.params);

    // Double-byte text in the fragment is handed over unchanged.
    d = Decide("http://h/g/s#\xd6\xd0\xce\xc4", true, GbkLeadByte);
    EXPECT_EQ(Action::StartClient, d.action);
    EXPECT_EQ("\xd6\xd0\xce\xc4|http://h/g/", d.params);

    // A lead byte at the very end stands alone.
    d = Decide("http://h/#\x81", true, GbkLeadByte);
    EXPECT_EQ("\x81|http://h/", d.params);
}

TEST(HandOffSearch, FindsOnCharacterBoundariesOnly) {
    using handoff::FindFirst;
    using handoff::FindLast;
    constexpr size_t npos = std::string_view::npos;
    EXPECT_EQ(0u, FindFirst("abc", "", nullptr));
    EXPECT_EQ(npos, FindFirst("ab", "abc", nullptr));
    // The '#' at offset 1 belongs to the pair started by 0x81; 0x23 at offset 2 is a '#' of its
    // own.
    EXPECT_EQ(2u, FindFirst("\x81#\x23", "#", GbkLeadByte));
    EXPECT_EQ(1u, FindFirst("\x81#\x23", "#", nullptr));
    EXPECT_EQ(npos, FindLast("\x81/", '/', GbkLeadByte));
    // Offset 0 is a slash, 1 and 2 form a pair, and 3 is the last single slash.
    EXPECT_EQ(3u, FindLast("/\x81//", '/', GbkLeadByte));
}

}  // namespace
