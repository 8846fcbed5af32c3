// Fuzzes the label's line breaking with a stand-in measurer: whatever the text and the width,
// the lines must cover the text in order, leaving out only CR LF pairs and break spaces, never
// split a double-byte character, and fit unless a line is a single character.
#include "controls/portable/LabelLayout.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Names the broken promise before stopping, so that a crash report says what went wrong.
#define Check(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "failed: %s\n", #condition), std::abort()))

bool GbkLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
bool NoLeadByte(unsigned char) {
    return false;
}

// Widths between 0 and 12 pixels per byte, so that zero-width bytes occur too.
int Measure(const char* text, std::size_t length) {
    int width = 0;
    for (std::size_t i = 0; i < length; ++i) width += static_cast<unsigned char>(text[i]) % 13;
    return width;
}

bool IsBreakPair(std::string_view gap) {
    return gap.size() == 2 && (gap == "\r\n" || gap == "\n\r");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int width = static_cast<int>(data[0]) - 16;  // some widths are negative
    const bool doubleByte = (data[1] & 1) != 0;
    const controls::LeadByteTest lead = doubleByte ? GbkLeadByte : NoLeadByte;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    // Character boundaries, as the code page sees them.
    std::vector<bool> boundary(text.size() + 1, false);
    for (std::size_t pos = 0; pos < text.size();) {
        boundary[pos] = true;
        pos += (pos + 1 < text.size() && lead(static_cast<unsigned char>(text[pos]))) ? 2 : 1;
    }
    boundary[text.size()] = true;

    const std::vector<std::string_view> lines =
        controls::BreakLabelLines(text, width, Measure, lead);
    std::size_t covered = 0;
    for (std::string_view line : lines) {
        const std::size_t begin = static_cast<std::size_t>(line.data() - text.data());
        Check(begin >= covered && begin + line.size() <= text.size());
        const std::string_view gap = text.substr(covered, begin - covered);
        Check(gap.empty() || gap == " " || IsBreakPair(gap));
        Check(boundary[begin] && boundary[begin + line.size()]);
        const bool oneCharacter = !line.empty() && boundary[begin + line.size()] &&
                                  (line.size() == 1 || (line.size() == 2 && !boundary[begin + 1]));
        Check(line.empty() || Measure(line.data(), line.size()) <= width || oneCharacter);
        covered = begin + line.size();
    }
    const std::string_view rest = text.substr(covered);
    Check(rest.empty() || IsBreakPair(rest));  // a text ending in CR LF
    return 0;
}
