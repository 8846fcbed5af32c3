#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "winlib/portable/Format.h"

namespace {

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

// The text and the length text::Format and the host's snprintf give, at every buffer size
// that cuts the text somewhere, and the bytes past the end left alone.
template <typename... Args>
void ExpectAsHost(const char* format, Args... args) {
    char expected[256];
    const int full = std::snprintf(expected, sizeof(expected), format, args...);
    ASSERT_GE(full, 0) << format;
    for (size_t size = 0; size <= static_cast<size_t>(full) + 1; ++size) {
        char host[256];
        char mine[256];
        std::memset(host, '#', sizeof(host));
        std::memset(mine, '#', sizeof(mine));
        const int hostLength = std::snprintf(size ? host : nullptr, size, format, args...);
        const size_t length = text::Format(size ? mine : nullptr, size, format, args...);
        EXPECT_EQ(length, static_cast<size_t>(hostLength)) << format << " in " << size;
        EXPECT_EQ(std::string(mine, sizeof(mine)), std::string(host, sizeof(host)))
            << format << " in " << size;
    }
}

TEST(Format, TheLaunchersOwnFormatsAsTheHost) {
    ExpectAsHost("%04d-%02d-%02d %02d:%02d:%02d.%03d [%lu] %-5s [", 2024, 3, 9, 7, 5, 1, 42, 4242ul,
                 "INFO");
    ExpectAsHost("-%04d%02d%02d-%02d%02d%02d-%03d-%lu.dmp", 2024, 12, 31, 23, 59, 59, 999,
                 4294967295ul);
    ExpectAsHost("exception 0x%08" PRIX32, uint32_t{0xC0000005});
    ExpectAsHost(" (%s %s 0x%" PRIX64 ")", "read", "at", uint64_t{0xDEADBEEF12});
    ExpectAsHost("+0x%" PRIX64, uint64_t{0});
    ExpectAsHost("Global\\diag-log-%016llx", 0xfedcba9876543210ull);
    ExpectAsHost("%llu.%llu s", 12ull, 5ull);
    ExpectAsHost("UTC%c%02ld:%02ld", '-', 5l, 30l);
    ExpectAsHost("0x%04X", 0x409u);
    ExpectAsHost("0x%08lX", 0x80070002ul);
    ExpectAsHost("Windows %lu.%lu build %lu", 10ul, 0ul, 19045ul);
    ExpectAsHost("%lld %s\r\n", -1234567890123ll, "step");
    ExpectAsHost("the launcher ends: %s; exit status %d", "closed", -1);
    ExpectAsHost("%s|%d", "a", 12);
    ExpectAsHost("100%% of %zu", size_t{7});
}

TEST(Format, IntegerFlagsWidthsAndPrecisionsAsTheHost) {
    const char* formats[] = {"%d",   "%+d",     "% d",   "%-6d|",   "%06d",   "%+06d", "%-+6d|",
                             "%.0d", "%.3d",    "%8.3d", "%-8.3d|", "%08.3d", "% 07d", "%+ d",
                             "%i",   "%u",      "%5u",   "%o",      "%#o",    "%#.0o", "%#5o",
                             "%x",   "%#x",     "%#08x", "%#-8x|",  "%X",     "%#X",   "%#.0x",
                             "%.0u", "%-0 5d|", "%0-5d|"};
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        for (int value : {0, 1, -1, 42, -42, 123456, INT_MAX, INT_MIN}) ExpectAsHost(format, value);
    }
}

TEST(Format, LengthsTakeTheirOwnTypes) {
    ExpectAsHost("%hhd %hhu %hhx", 300, 300, -1);
    ExpectAsHost("%hd %hu %hX", 70000, 70000, -2);
    ExpectAsHost("%ld %lu %lx", LONG_MIN, ULONG_MAX, 1ul);
    ExpectAsHost("%lld %llu %llX", LLONG_MIN, ULLONG_MAX, 0x1234567890ABCDEFull);
    ExpectAsHost("%jd %ju", INTMAX_MIN, UINTMAX_MAX);
    ExpectAsHost("%zu %zx %zd", SIZE_MAX, size_t{255}, static_cast<ptrdiff_t>(-5));
    ExpectAsHost("%td %tu", static_cast<ptrdiff_t>(-7), static_cast<ptrdiff_t>(7));
    ExpectAsHost("[%" PRIu64 "] [%" PRId64 "] [%" PRIX64 "]", UINT64_MAX, INT64_MIN,
                 uint64_t{0xABCDEF});
}

TEST(Format, TextAndCharactersAsTheHost) {
    ExpectAsHost("[%s]", "");
    ExpectAsHost("[%10s] [%-10s] [%.2s] [%5.1s] [%-5.0s]", "abc", "abc", "abc", "abc", "abc");
    ExpectAsHost("[%c] [%3c] [%-3c]", 'x', 'y', 'z');
    ExpectAsHost("[%c]", 0);  // a zero byte is written and counted
    ExpectAsHost("[%*d] [%-*d] [%*d] [%.*d] [%.*s] [%*.*s]", 5, 1, 5, 2, -5, 3, 3, 4, 2, "abc", 6,
                 1, "xyz");
    ExpectAsHost("[%.*d]", -1, 7);  // a negative precision is none
    ExpectAsHost("[%p] [%12p] [%-12p]", reinterpret_cast<void*>(0x1234),
                 reinterpret_cast<void*>(0xabc), reinterpret_cast<void*>(0xabc));
    ExpectAsHost("[%p]", static_cast<void*>(nullptr));
    ExpectAsHost("no conversion at all");
    ExpectAsHost("");
}

TEST(Format, FloatingPointPrintsNothingAndKeepsTheArgumentsInStep) {
    char out[64];
    EXPECT_EQ(text::Format(out, sizeof(out), "[%f][%.2e][%g][%a][%Lf] %d %s", 1.5, 2.5, 3.5, 4.5,
                           5.5L, 7, "end"),
              size_t{16});
    EXPECT_STREQ(out, "[][][][][] 7 end");
}

TEST(Format, CutsAtTheSizeAndCountsTheWhole) {
    char out[8];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(text::Format(out, 4, "%s-%d", "abcdef", 12), size_t{9});
    EXPECT_EQ(std::string(out, 5), std::string("abc\0#", 5));
    EXPECT_EQ(text::Format(nullptr, 0, "%05d", 3), size_t{5});
}

}  // namespace
