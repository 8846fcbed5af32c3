// Fuzzes the program's own printf against the host's snprintf: formats built from the bytes out
// of the conversions it supports (integers with any flags, width, precision and length, %c and
// %s with width and '-', '*' for both, %% and plain text), at a buffer size from the bytes; the
// text, the length and the bytes past the end must be the host's.
//
// Every argument is passed as a 64-bit integer, a string as its address: on x86_64 an int, a
// long or a pointer comes from the same register or stack slot, so both sides read the same
// bits whatever the conversion asks for.
#include "winlib/portable/Format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#define Check(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "failed: %s\n", #condition), std::abort()))

static_assert(sizeof(void*) == 8 && sizeof(long long) == 8, "the argument trick needs x86_64");

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_used >= m_size; }
    unsigned Next() { return m_used < m_size ? m_data[m_used++] : 0; }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_used = 0;
};

const char* const kTexts[] = {"", "a", "abc", "launcher", "with space", "0123456789abcdef"};
constexpr int kArguments = 12;

}  // namespace

#pragma clang diagnostic ignored "-Wformat-nonliteral"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    std::string format;
    unsigned long long a[kArguments] = {};
    int used = 0;
    const std::size_t room = bytes.Next() % 80;
    while (!bytes.Empty() && format.size() < 200) {
        const unsigned kind = bytes.Next() % 4;
        if (kind == 0) {  // plain text, no '%'
            const char c = static_cast<char>(bytes.Next());
            format += c == '%' || c == 0 ? 'x' : c;
            continue;
        }
        if (kind == 1 && bytes.Next() % 8 == 0) {
            format += "%%";
            continue;
        }
        const char* const conversions = "diuoxXcs";
        const char conversion = conversions[bytes.Next() % 8];
        const bool text = conversion == 'c' || conversion == 's';
        std::string spec = "%";
        const unsigned flags = bytes.Next();
        if (text) {
            if (flags & 1) spec += '-';
        } else {
            for (int i = 0; i < 5; ++i)
                if (flags & (1u << i)) spec += "-+ #0"[i];
        }
        // Width: none, digits, or '*' with an argument (negative ones included).
        const unsigned width = bytes.Next();
        if (width % 3 == 1) {
            spec += std::to_string(width % 40);
        } else if (width % 3 == 2 && used < kArguments) {
            spec += '*';
            a[used++] = static_cast<unsigned long long>(static_cast<int>(bytes.Next() % 61) - 30);
        }
        // Precision, never with %c.
        const unsigned precision = bytes.Next();
        if (conversion != 'c') {
            if (precision % 4 == 1) {
                spec += "." + std::to_string(precision % 30);
            } else if (precision % 4 == 2) {
                spec += '.';
            } else if (precision % 4 == 3 && used < kArguments) {
                spec += ".*";
                a[used++] =
                    static_cast<unsigned long long>(static_cast<int>(bytes.Next() % 41) - 10);
            }
        }
        if (!text) {
            const char* const lengths[] = {"", "hh", "h", "l", "ll", "j", "z", "t"};
            spec += lengths[bytes.Next() % 8];
        }
        if (used >= kArguments) break;
        spec += conversion;
        if (conversion == 's') {
            a[used++] = reinterpret_cast<std::uintptr_t>(kTexts[bytes.Next() % 6]);
        } else {
            unsigned long long value = 0;
            for (int i = 0; i < 8; ++i) value = value << 8 | bytes.Next();
            if (conversion == 'c' && (value & 0xff) == 0) value |= 'z';
            a[used++] = value;
        }
        format += spec;
    }

    char host[128];
    char mine[128];
    std::memset(host, '#', sizeof(host));
    std::memset(mine, '#', sizeof(mine));
    const int hostLength =
        std::snprintf(room ? host : nullptr, room, format.c_str(), a[0], a[1], a[2], a[3], a[4],
                      a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    const std::size_t length =
        text::Format(room ? mine : nullptr, room, format.c_str(), a[0], a[1], a[2], a[3], a[4],
                     a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    if (hostLength < 0 || static_cast<std::size_t>(hostLength) != length ||
        std::memcmp(host, mine, sizeof(host)) != 0) {
        std::fprintf(stderr, "format \"%s\" in %zu: host %d \"%.*s\", ours %zu \"%.*s\"\n",
                     format.c_str(), room, hostLength, static_cast<int>(sizeof(host)), host, length,
                     static_cast<int>(sizeof(mine)), mine);
        Check(false);
    }
    return 0;
}
