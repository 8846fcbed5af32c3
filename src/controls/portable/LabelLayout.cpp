#include "controls/portable/LabelLayout.h"

#include <climits>

namespace controls {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

bool IsBreakByte(char c) {
    return c == kCr || c == kLf;
}

// A CR LF or LF CR pair starts at `pos`.
bool IsBreakPairAt(std::string_view text, std::size_t pos) {
    return pos + 1 < text.size() && IsBreakByte(text[pos]) && IsBreakByte(text[pos + 1]) &&
           text[pos] != text[pos + 1];
}

using dbcs::CharLength;

// Offset of the last single-byte space in text[begin, end), or `end` when there is none.
std::size_t LastSpace(std::string_view text, std::size_t begin, std::size_t end,
                      const LeadByteTest& isLeadByte) {
    std::size_t found = end;
    for (std::size_t pos = begin; pos < end;) {
        std::size_t len = CharLength(text, pos, isLeadByte);
        if (len == 1 && text[pos] == ' ') found = pos;
        pos += len;
    }
    return found;
}

}  // namespace

std::vector<std::string_view> BreakLabelLines(std::string_view text, int width,
                                              const TextMeasure& measure,
                                              const LeadByteTest& isLeadByte) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;  // first byte of the line being built
    std::size_t pos = 0;    // first byte not yet taken into the line
    while (pos < text.size()) {
        // A CR LF (or LF CR) pair ends the line before it is measured, so the pair itself can
        // never be what overflows.
        if (IsBreakPairAt(text, pos)) {
            lines.push_back(text.substr(start, pos - start));
            start = pos = pos + 2;
            continue;
        }
        std::size_t next = pos + CharLength(text, pos, isLeadByte);
        if (measure(text.data() + start, next - start) <= width) {
            pos = next;
            continue;
        }
        // The character at `pos` overflows: end the line before it, at its last space if the
        // part that fits has one inside it.
        if (pos == start) {
            // Not even one character fits: take it anyway, or the label would never finish.
            // A break pair right after it belongs to this line, not to an empty one.
            lines.push_back(text.substr(start, next - start));
            start = next;
            if (IsBreakPairAt(text, start)) start += 2;
        } else {
            std::size_t space = LastSpace(text, start, pos, isLeadByte);
            if (space != pos && space + 1 != pos) {
                lines.push_back(text.substr(start, space - start));
                start = space + 1;  // the space itself is not drawn
            } else {
                lines.push_back(text.substr(start, pos - start));
                start = pos;
            }
        }
        pos = start;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool ContainsSingleByteChar(std::string_view text, char ch, const LeadByteTest& isLeadByte) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t len = CharLength(text, pos, isLeadByte);
        if (len == 1 && text[pos] == ch) return true;
        pos += len;
    }
    return false;
}

int LabelFirstLineTop(int top, int bottom, std::size_t lineCount, int lineHeight,
                      bool centerVertically) {
    if (!centerVertically) return top;
    long long spare =
        static_cast<long long>(bottom) - top - static_cast<long long>(lineCount) * lineHeight;
    long long first = top + spare / 2;
    if (first < INT_MIN) return INT_MIN;
    return static_cast<int>(first);
}

}  // namespace controls
