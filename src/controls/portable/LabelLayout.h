#pragma once
// Line breaking and vertical placement of the label's text, kept free of the platform so that
// the decisions can be tested and fuzzed with a stand-in text measurer.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "winlib/portable/DoubleByte.h"

namespace controls {

// Width in pixels of the given bytes when drawn with the label's font.
using TextMeasure = std::function<int(const char* text, std::size_t length)>;
// True for a byte that starts a double-byte character in the active code page.
using LeadByteTest = dbcs::LeadByteTest;

// Breaks `text` into the lines the label draws inside `width` pixels.
// - A CR immediately followed by LF (or LF by CR) ends a line; the pair is not part of any line.
//   A lone CR or LF stays inside its line.
// - When the line so far no longer fits, it ends after its last space (the space is dropped)
//   unless the overflowing part ends in a space, else before the character that overflowed.
// - Every line holds at least one whole character, so a label narrower than one character
//   still makes progress; a double-byte character is never split.
// The returned views point into `text`.
std::vector<std::string_view> BreakLabelLines(std::string_view text, int width,
                                              const TextMeasure& measure,
                                              const LeadByteTest& isLeadByte);

// True when `text` holds the single-byte character `ch` outside of any double-byte character.
bool ContainsSingleByteChar(std::string_view text, char ch, const LeadByteTest& isLeadByte);

// Top of the first line: the rectangle's top, or with vertical centring the top moved by half
// the spare height (rounded toward zero; negative when the lines do not fit).
int LabelFirstLineTop(int top, int bottom, std::size_t lineCount, int lineHeight,
                      bool centerVertically);

}  // namespace controls
