/*
 * Feeds diag::LineGate lines at hand-picked millisecond ticks and compares what comes out with
 * exact text, so folding, budgets and counts are tested without waiting or reading a clock. The
 * Gate helper appends whatever the gate emits to one growing list, in which counts of repeats and
 * of drops appear as ordinary lines. A count stays pending inside the gate until a later Offer or
 * a Settle brings it out, so a test that expects the last count has to end with one of the two.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diag/portable/LogGate.h"

namespace {

using diag::GateLine;
using diag::Level;

// Offers lines to one gate at chosen moments and keeps what it lets through.
class Gate {
  public:
    // The default budget is the one the tests below spell out in numbers: 100 lines at once and
    // then 5 a second, for each area on its own.
    explicit Gate(diag::Budget budget = diag::Budget()) : m_gate(budget) {}

    void Offer(uint64_t tick, const std::string& area, const std::string& message,
               Level level = Level::Info, bool exempt = false) {
        GateLine line;
        line.level = level;
        line.area = area;
        line.message = message;
        line.tick = tick;
        line.exempt = exempt;
        // Derived from the area as IsRunArea sees it, so "start" and "crash" lines are marked
        // without the test asking. A line of another area has to set exempt instead.
        line.run = diag::IsRunArea(area);
        m_gate.Offer(line, out);
    }
    // The wall time passed is an empty one: the assertions look at ticks and spans, which come
    // from `tick` alone.
    void Settle(uint64_t tick) { m_gate.Settle(diag::LocalTime(), tick, out); }

    // "[area] message" for each line let through.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const GateLine& line : out) texts.push_back("[" + line.area + "] " + line.message);
        return texts;
    }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (const std::string& t : Texts()) n += t == text;
        return n;
    }

    // In the order the gate emitted them, and never cleared between calls. Public because some
    // tests need the level, tick or run mark, which Texts() leaves out.
    std::vector<GateLine> out;

  private:
    diag::LineGate m_gate;
};

// The grouped number that starts `text`: "1,234 lines" is 1234.
uint64_t NumberAt(const std::string& text, size_t at = 0) {
    // Commas are skipped and the first space ends the number. Text without digits there makes
    // stoull throw, which fails the test.
    std::string digits;
    for (size_t i = at; i < text.size() && text[i] != ' '; ++i)
        if (text[i] != ',') digits += text[i];
    return std::stoull(digits);
}

// The numbers of "the previous line repeated N times" lines, added up.
uint64_t RepeatsTold(const std::vector<std::string>& texts) {
    const std::string told = "the previous line repeated ";
    uint64_t total = 0;
    for (const std::string& text : texts) {
        const size_t at = text.find(told);
        if (at != std::string::npos) total += NumberAt(text, at + told.size());
    }
    return total;
}

TEST(DiagGate, ALineThatFollowsItselfIsCountedAndTheCountComesBeforeTheNextLine) {
    Gate gate;
    gate.Offer(0, "page", "page command x, 0 arguments: ran", Level::Info);
    for (int i = 1; i <= 4; ++i) gate.Offer(i * 100, "page", "page command x, 0 arguments: ran");
    gate.Offer(500, "game", "game window closes");
    // The span runs from the line written at 0 to its last repeat at 400, not to the line at 500
    // that brings the count out.
    const std::vector<std::string> expected = {
        "[page] page command x, 0 arguments: ran",
        "[page] the previous line repeated 4 times in 400 ms",
        "[game] game window closes",
    };
    EXPECT_EQ(expected, gate.Texts());
    EXPECT_EQ(Level::Info, gate.out[1].level) << "the count has the level of the line";
}

TEST(DiagGate, OnlyTheSameLevelAreaAndMessageRepeat) {
    // Each case after the first differs from the held line in one respect: level, area, a trailing
    // space, or letter case.
    const struct {
        Level level;
        const char* area;
        const char* message;
        bool folded;
    } cases[] = {
        {Level::Info, "page", "same", true},   {Level::Error, "page", "same", false},
        {Level::Info, "trust", "same", false}, {Level::Info, "page", "same ", false},
        {Level::Info, "page", "Same", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.area) + " " + c.message);
        Gate gate;
        gate.Offer(0, "page", "same", Level::Info);
        gate.Offer(1, c.area, c.message, c.level);
        gate.Settle(2);
        const std::string second = c.folded ? "[page] the previous line repeated 1 time in 1 ms"
                                            : "[" + std::string(c.area) + "] " + c.message;
        EXPECT_EQ((std::vector<std::string>{"[page] same", second}), gate.Texts());
    }
}

// The review's loop: one page command, 244,400 times in 20 s.
TEST(DiagGate, APageThatLoopsWritesAFewLinesAndEveryCallIsAccountedFor) {
    Gate gate;
    const uint64_t calls = 244400;
    // About 12 calls share each tick. The product reaches some 4.9 billion, past 32 bits, so the
    // arithmetic has to stay in uint64_t.
    for (uint64_t i = 0; i < calls; ++i)
        gate.Offer(i * 20000 / calls, "page", "page command home, 0 arguments: ran");
    gate.Settle(20000);
    const std::vector<std::string> texts = gate.Texts();
    EXPECT_LE(texts.size(), 6u) << ::testing::PrintToString(texts);
    const size_t written = gate.Count("[page] page command home, 0 arguments: ran");
    EXPECT_EQ(calls, written + RepeatsTold(texts)) << ::testing::PrintToString(texts);
    // A count at least every 10 s while the loop goes on, not only at its end.
    EXPECT_GE(written, 2u) << ::testing::PrintToString(texts);
    // Call 122,200 is the first at tick 10000, and calls 1 to 122,200 are the repeats of call 0.
    // The line is then written afresh, so a later count again follows the line it speaks of.
    EXPECT_EQ("[page] the previous line repeated 122,200 times in 10 s", texts.at(1));
}

TEST(DiagGate, EachAreaWritesABurstAndThenFiveASecond) {
    Gate gate;
    // 1000 different lines a second for 4 s in one area, a line a second in another.
    for (uint64_t ms = 0; ms < 4000; ++ms) {
        gate.Offer(ms, "browser", "navigation " + std::to_string(ms) + " failed");
        if (ms % 1000 == 0) gate.Offer(ms, "game", "tick " + std::to_string(ms));
    }
    gate.Settle(4000);
    size_t browser = 0, game = 0;
    std::vector<std::string> notices;
    for (const std::string& text : gate.Texts()) {
        // The compared lengths are those of the bracketed prefixes. A drop notice also names
        // [browser], but further along, so it is not taken for a browser line.
        browser += text.compare(0, 9, "[browser]") == 0;
        game += text.compare(0, 6, "[game]") == 0;
        if (text.compare(0, 5, "[log]") == 0) notices.push_back(text);
    }
    // 100 at once, and then 5 a second for the 3.999 s that follow: 119.995 lines' worth.
    EXPECT_EQ(119u, browser);
    EXPECT_EQ(4u, game) << "another area keeps its own budget";
    ASSERT_EQ(1u, notices.size()) << ::testing::PrintToString(gate.Texts());
    char expected[160];
    // The first drop is at tick 100, when only half a line's budget has come back, and the last at
    // 3999. The span of 3899 ms is cut to 3.8 s, not rounded up.
    std::snprintf(expected, sizeof(expected),
                  "[log] %s lines of [browser] dropped in 3.8 s: more than 100 at once or 5 a "
                  "second",
                  diag::GroupedNumber(4000 - browser).c_str());
    EXPECT_EQ(expected, notices[0]);
}

TEST(DiagGate, ADropCountIsToldWhenTheFloodPausesAndEveryTenSecondsWhileItLasts) {
    Gate gate;
    // 25 s of a flood, a quiet second and a half, and one line of another area: the last count
    // is told for the pause, not for its age.
    for (uint64_t ms = 0; ms < 25000; ms += 2) gate.Offer(ms, "page", "call " + std::to_string(ms));
    const size_t duringFlood = gate.Texts().size();
    gate.Offer(26500, "game", "game window closes");
    std::vector<uint64_t> noticeTicks;
    uint64_t dropped = 0, written = 0;
    for (const GateLine& line : gate.out) {
        if (line.area == "page") ++written;
        if (line.area != "log") continue;
        noticeTicks.push_back(line.tick);
        // The message is read rather than the "[log] ..." text, because NumberAt needs the number
        // at the very start.
        dropped += NumberAt(line.message);
    }
    ASSERT_EQ(3u, noticeTicks.size()) << ::testing::PrintToString(gate.Texts());
    // The first line dropped came at 202 ms, once the burst of 100 and 1 more were written.
    EXPECT_EQ(10202u, noticeTicks[0]);
    EXPECT_EQ(20202u, noticeTicks[1]);
    // The last dropped line came at 24998, so 1502 ms were quiet. The count was only about 6.3 s
    // old, too young for the ten-second rule to tell it.
    EXPECT_EQ(26500u, noticeTicks[2]) << "the rest, once the flood paused";
    EXPECT_EQ(12500u, written + dropped) << "every line written or counted";
    EXPECT_EQ("[game] game window closes", gate.Texts().back());
    // The burst of 100 and 24.998 s at 5 a second give 224 lines; the two counts told by then make
    // 226.
    EXPECT_LT(duringFlood, 260u);
}

TEST(DiagGate, StartCrashAndEndingLinesAreNeverFoldedOrDroppedAndComeAfterTheCounts) {
    Gate gate;
    for (int i = 0; i < 300; ++i) gate.Offer(0, "page", "call " + std::to_string(i));
    // "call 299" was itself dropped at tick 0, so these two have no written line to fold into.
    // They count as drops: 200 at tick 0 and 2 more make 202, over 2 ms.
    gate.Offer(1, "page", "call 299");
    gate.Offer(2, "page", "call 299");
    gate.Offer(3, "start", "launcher 1.0 starts, process 7");
    gate.Offer(3, "start", "launcher 1.0 starts, process 7");
    gate.Offer(4, "crash", "exception 0xC0000005");
    gate.Offer(5, "app", "the launcher ends: the last window closed; exit status 0", Level::Info,
               true);
    const std::vector<std::string> texts = gate.Texts();
    // Guards the iterator arithmetic below: end() - 5 is only valid with at least five lines.
    ASSERT_GE(texts.size(), 5u);
    const std::vector<std::string> tail(texts.end() - 5, texts.end());
    const std::vector<std::string> expected = {
        "[log] 202 lines of [page] dropped in 2 ms: more than 100 at once or 5 a second",
        "[start] launcher 1.0 starts, process 7",
        "[start] launcher 1.0 starts, process 7",
        "[crash] exception 0xC0000005",
        "[app] the launcher ends: the last window closed; exit status 0",
    };
    EXPECT_EQ(expected, tail);
    // Counted from the end: 4 back is the first start line, 2 back the crash line.
    EXPECT_TRUE(gate.out[gate.out.size() - 4].run);
    EXPECT_TRUE(gate.out[gate.out.size() - 2].run);

    // With a count of repeats pending, the count comes first.
    Gate held;
    held.Offer(0, "page", "same");
    held.Offer(1, "page", "same");
    held.Offer(2, "crash", "exception");
    EXPECT_EQ(
        (std::vector<std::string>{"[page] same", "[page] the previous line repeated 1 time in 1 ms",
                                  "[crash] exception"}),
        held.Texts());
}

TEST(DiagGate, ADroppedLineThatComesAgainIsWrittenOnceTheBudgetAllowsAndThenFolded) {
    Gate gate;
    for (int i = 0; i < 100; ++i) gate.Offer(0, "page", "call " + std::to_string(i));
    // 101 offers, from 0 to 1000. Those at 0 to 190 are dropped (20), the one at 200 is written,
    // and those at 210 to 1000 are folded (80).
    for (uint64_t ms = 0; ms <= 1000; ms += 10) gate.Offer(ms, "page", "stuck");
    gate.Settle(1000);
    EXPECT_EQ(1u, gate.Count("[page] stuck")) << ::testing::PrintToString(gate.Texts());
    const std::vector<std::string> texts = gate.Texts();
    ASSERT_GE(texts.size(), 3u);
    // Written at 200 ms, once the budget had a line again (5 a second), and then folded.
    EXPECT_EQ("[page] the previous line repeated 80 times in 800 ms", texts[texts.size() - 2]);
    EXPECT_EQ("[log] 20 lines of [page] dropped in 190 ms: more than 100 at once or 5 a second",
              texts.back());
}

TEST(DiagGate, SettleTellsEveryPendingCountAndForgetsTheHeldLine) {
    Gate gate;
    gate.Offer(0, "page", "same");
    gate.Offer(5, "page", "same");
    gate.Settle(6);
    // Nothing is pending any more, so a second Settle adds no line.
    gate.Settle(7);
    gate.Offer(8, "page", "same");
    EXPECT_EQ(
        (std::vector<std::string>{"[page] same", "[page] the previous line repeated 1 time in 5 ms",
                                  "[page] same"}),
        gate.Texts());
}

TEST(DiagGate, ClocksReadOutOfOrderDoNotMakeHugeSpans) {
    Gate gate;
    gate.Offer(1000, "page", "same");
    gate.Offer(999, "page", "same");
    gate.Offer(998, "other", "x");
    // Ticks are unsigned, so 999 - 1000 taken plainly would wrap to a number of twenty digits. A
    // repeat that seems to come before its line has to count as 0 ms.
    EXPECT_EQ("[page] the previous line repeated 1 time in 0 ms", gate.Texts().at(1));
}

TEST(DiagGate, ABurstOfZeroLetsEveryLineThrough) {
    Gate gate(diag::Budget{0, 0});
    // The messages all differ and share one tick, so neither folding nor refill plays a part: a
    // zero burst means no limit, not that nothing passes.
    for (int i = 0; i < 5000; ++i) gate.Offer(0, "fill", "line " + std::to_string(i));
    EXPECT_EQ(5000u, gate.out.size());
}

TEST(DiagGate, NumbersAreGroupedByThousands) {
    const struct {
        uint64_t n;
        const char* text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {244398, "244,398"},
                 {1000000, "1,000,000"},
                 {18446744073709551615ull, "18,446,744,073,709,551,615"}};
    for (const auto& c : cases) EXPECT_EQ(c.text, diag::GroupedNumber(c.n));
}

}  // namespace
