#include "winlib/portable/Format.h"

#include <cinttypes>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace text {
namespace {

// The forms <cinttypes> gives the 64-bit conversions must be ones read below.
static_assert(std::string_view(PRIX64).substr(0, 2) == "ll" ||
              std::string_view(PRIX64).substr(0, 1) == "l");

class Sink {
  public:
    Sink(char* out, std::size_t size) : m_out(out), m_size(size) {}
    void Put(char c) {
        if (m_length + 1 < m_size) m_out[m_length] = c;
        ++m_length;
    }
    void Put(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) Put(text[i]);
    }
    void Pad(char c, std::size_t count) {
        for (; count > 0; --count) Put(c);
    }
    std::size_t Finish() {
        if (m_size > 0) m_out[m_length < m_size ? m_length : m_size - 1] = '\0';
        return m_length;
    }

  private:
    char* m_out;
    std::size_t m_size;
    std::size_t m_length = 0;
};

enum Flags : unsigned { kLeft = 1, kPlus = 2, kSpace = 4, kAlternate = 8, kZero = 16 };
enum class Length { None, Char, Short, Long, LongLong, Max, Size, Difference, LongDouble };

struct Spec {
    unsigned flags = 0;
    std::size_t width = 0;
    int precision = -1;  // none
    Length length = Length::None;
};

// Width and precision past this are clamped: the text's length would not fit an int anyway.
constexpr std::size_t kMaxField = 0x7fffffff;

std::size_t ReadNumber(const char*& c) {
    std::size_t value = 0;
    while (*c >= '0' && *c <= '9') {
        value = value * 10 + static_cast<std::size_t>(*c++ - '0');
        if (value > kMaxField) value = kMaxField;
    }
    return value;
}

std::uintmax_t SignedArgument(Length length, va_list& args, bool& negative) {
    std::intmax_t value;
    switch (length) {
        case Length::Char:
            value = static_cast<signed char>(va_arg(args, int));
            break;
        case Length::Short:
            value = static_cast<short>(va_arg(args, int));
            break;
        case Length::Long:
            value = va_arg(args, long);
            break;
        case Length::LongLong:
        case Length::LongDouble:
            value = va_arg(args, long long);
            break;
        case Length::Max:
            value = va_arg(args, std::intmax_t);
            break;
        case Length::Size:
            value = va_arg(args, std::make_signed_t<std::size_t>);
            break;
        case Length::Difference:
            value = va_arg(args, std::ptrdiff_t);
            break;
        default:
            value = va_arg(args, int);
            break;
    }
    negative = value < 0;
    // The magnitude, the most negative value included.
    return negative ? 0 - static_cast<std::uintmax_t>(value) : static_cast<std::uintmax_t>(value);
}

std::uintmax_t UnsignedArgument(Length length, va_list& args) {
    switch (length) {
        case Length::Char:
            return static_cast<unsigned char>(va_arg(args, unsigned));
        case Length::Short:
            return static_cast<unsigned short>(va_arg(args, unsigned));
        case Length::Long:
            return va_arg(args, unsigned long);
        case Length::LongLong:
        case Length::LongDouble:
            return va_arg(args, unsigned long long);
        case Length::Max:
            return va_arg(args, std::uintmax_t);
        case Length::Size:
            return va_arg(args, std::size_t);
        case Length::Difference:
            return static_cast<std::uintmax_t>(va_arg(args, std::ptrdiff_t));
        default:
            return va_arg(args, unsigned);
    }
}

// An integer: sign or prefix, zeros to the precision (or to the width with '0'), the digits.
void PutInteger(Sink& sink, const Spec& spec, std::uintmax_t value, bool negative,
                char conversion) {
    const unsigned base = conversion == 'o'                                               ? 8
                          : (conversion == 'x' || conversion == 'X' || conversion == 'p') ? 16
                                                                                          : 10;
    const char* digitChars = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[sizeof(std::uintmax_t) * 3];
    std::size_t count = 0;
    for (std::uintmax_t rest = value; rest != 0; rest /= base)
        digits[sizeof(digits) - ++count] = digitChars[rest % base];
    std::size_t zeros = 0;
    const std::size_t precision = spec.precision < 0 ? 1 : static_cast<std::size_t>(spec.precision);
    if (precision > count) zeros = precision - count;
    char prefix[2];
    std::size_t prefixLength = 0;
    if (negative) {
        prefix[prefixLength++] = '-';
    } else if (conversion == 'd' || conversion == 'i') {
        if (spec.flags & kPlus)
            prefix[prefixLength++] = '+';
        else if (spec.flags & kSpace)
            prefix[prefixLength++] = ' ';
    }
    if ((spec.flags & kAlternate) && value != 0 && (conversion == 'x' || conversion == 'X')) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = conversion;
    }
    if (conversion == 'p') {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = 'x';
    }
    // '#' with 'o' makes the first digit a zero.
    if ((spec.flags & kAlternate) && conversion == 'o' && zeros == 0 &&
        (count == 0 || digits[sizeof(digits) - count] != '0'))
        zeros = 1;
    std::size_t length = prefixLength + zeros + count;
    std::size_t padding = spec.width > length ? spec.width - length : 0;
    const bool zeroFill = (spec.flags & kZero) && !(spec.flags & kLeft) && spec.precision < 0;
    if (zeroFill) {
        zeros += padding;
        padding = 0;
    }
    if (!(spec.flags & kLeft)) sink.Pad(' ', padding);
    sink.Put(prefix, prefixLength);
    sink.Pad('0', zeros);
    sink.Put(digits + sizeof(digits) - count, count);
    if (spec.flags & kLeft) sink.Pad(' ', padding);
}

void PutText(Sink& sink, const Spec& spec, const char* text, std::size_t length) {
    const std::size_t padding = spec.width > length ? spec.width - length : 0;
    if (!(spec.flags & kLeft)) sink.Pad(' ', padding);
    sink.Put(text, length);
    if (spec.flags & kLeft) sink.Pad(' ', padding);
}

}  // namespace

std::size_t FormatV(char* out, std::size_t size, const char* format, va_list args) {
    Sink sink(out, size);
    va_list rest;
    va_copy(rest, args);
    for (const char* c = format; *c; ++c) {
        if (*c != '%') {
            sink.Put(*c);
            continue;
        }
        const char* start = c++;
        Spec spec;
        for (;; ++c) {
            if (*c == '-')
                spec.flags |= kLeft;
            else if (*c == '+')
                spec.flags |= kPlus;
            else if (*c == ' ')
                spec.flags |= kSpace;
            else if (*c == '#')
                spec.flags |= kAlternate;
            else if (*c == '0')
                spec.flags |= kZero;
            else
                break;
        }
        if (*c == '*') {
            ++c;
            const int width = va_arg(rest, int);
            if (width < 0) spec.flags |= kLeft;
            spec.width =
                width < 0 ? 0 - static_cast<std::size_t>(width) : static_cast<std::size_t>(width);
            if (spec.width > kMaxField) spec.width = kMaxField;
        } else {
            spec.width = ReadNumber(c);
        }
        if (*c == '.') {
            ++c;
            if (*c == '*') {
                ++c;
                const int precision = va_arg(rest, int);
                spec.precision = precision < 0 ? -1 : precision;
            } else {
                spec.precision = static_cast<int>(ReadNumber(c));
            }
        }
        switch (*c) {
            case 'h':
                spec.length = c[1] == 'h' ? Length::Char : Length::Short;
                c += c[1] == 'h' ? 2 : 1;
                break;
            case 'l':
                spec.length = c[1] == 'l' ? Length::LongLong : Length::Long;
                c += c[1] == 'l' ? 2 : 1;
                break;
            case 'j':
                spec.length = Length::Max;
                ++c;
                break;
            case 'z':
                spec.length = Length::Size;
                ++c;
                break;
            case 't':
                spec.length = Length::Difference;
                ++c;
                break;
            case 'L':
                spec.length = Length::LongDouble;
                ++c;
                break;
            default:
                break;
        }
        const char conversion = *c;
        switch (conversion) {
            case 'd':
            case 'i': {
                bool negative = false;
                const std::uintmax_t value = SignedArgument(spec.length, rest, negative);
                PutInteger(sink, spec, value, negative, conversion);
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                PutInteger(sink, spec, UnsignedArgument(spec.length, rest), false, conversion);
                break;
            case 'p': {
                const void* pointer = va_arg(rest, void*);
                if (pointer) {
                    spec.flags &= ~(kPlus | kSpace);
                    PutInteger(sink, spec, reinterpret_cast<std::uintptr_t>(pointer), false, 'p');
                } else {
                    PutText(sink, spec, "(nil)", 5);
                }
                break;
            }
            case 'c': {
                if (spec.length == Length::Long) {
                    (void)va_arg(rest, unsigned);  // a wide character: not supported
                    break;
                }
                const char one = static_cast<char>(va_arg(rest, int));
                PutText(sink, spec, &one, 1);
                break;
            }
            case 's': {
                if (spec.length == Length::Long) {
                    (void)va_arg(rest, const void*);  // a wide string: not supported
                    break;
                }
                const char* text = va_arg(rest, const char*);
                if (!text) text = "(null)";
                std::size_t length = 0;
                while ((spec.precision < 0 || length < static_cast<std::size_t>(spec.precision)) &&
                       text[length])
                    ++length;
                PutText(sink, spec, text, length);
                break;
            }
            case 'n':
                (void)va_arg(rest, void*);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (spec.length == Length::LongDouble)
                    (void)va_arg(rest, long double);
                else
                    (void)va_arg(rest, double);
                break;
            case '%':
                sink.Put('%');
                break;
            default:
                // Not a conversion: the text as it stands, up to where the format ends.
                sink.Put(start, static_cast<std::size_t>(c - start));
                if (!*c)
                    --c;
                else
                    sink.Put(*c);
                break;
        }
    }
    va_end(rest);
    return sink.Finish();
}

std::size_t Format(char* out, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::size_t length = FormatV(out, size, format, args);
    va_end(args);
    return length;
}

}  // namespace text
