// The system's message texts (FormatMessage without inserts) with their placeholders dealt
// with: "%1" and the like carry the argument where the caller knows it ("%1 is not a valid
// Win32 application" names the program) and are dropped where it does not, so that no "%1"
// reaches the player or the log. Kept free of windows.h so that it is tested natively.
#pragma once

#include <string>
#include <string_view>

namespace diag {

// `text` with each insert ("%1" to "%99", with or without a "!format!" after it) replaced by
// `argument`, or dropped when `argument` is empty (with the space it leaves); "%%" is "%".
template <class Char>
std::basic_string<Char> FillPlaceholders(std::basic_string_view<Char> text,
                                         std::basic_string_view<Char> argument) {
    std::basic_string<Char> out;
    const auto digit = [](Char c) { return c >= Char('0') && c <= Char('9'); };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != Char('%') || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == Char('%')) {
            out += Char('%');
            ++i;
            continue;
        }
        if (!digit(text[i + 1]) || text[i + 1] == Char('0')) {
            out += text[i];
            continue;
        }
        size_t end = i + 2;
        if (end < text.size() && digit(text[end])) ++end;
        if (end < text.size() && text[end] == Char('!')) {
            const size_t close = text.find(Char('!'), end + 1);
            if (close != std::basic_string_view<Char>::npos) end = close + 1;
        }
        if (argument.empty()) {
            // The space before or after the insert goes with it.
            if (end < text.size() && text[end] == Char(' '))
                ++end;
            else if (!out.empty() && out.back() == Char(' '))
                out.pop_back();
        } else {
            out.append(argument);
        }
        i = end - 1;
    }
    return out;
}

}  // namespace diag
