#pragma once
// Walking 8-bit text of a code page with double-byte characters, where the second byte of a
// character may equal an ASCII character such as '\' or '/'. Kept free of windows.h so that it
// is tested and fuzzed natively.
#include <cstddef>
#include <string_view>

namespace dbcs {

// True for a byte that starts a double-byte character in the code page. A null test stands
// for a single-byte code page. A plain function: the code page is the process's state.
using LeadByteTest = bool (*)(unsigned char byte);

// Length in bytes of the character that starts at `pos`: 2 for a lead byte with a byte after
// it, else 1 (a lead byte at the very end of the text stands alone).
std::size_t CharLength(std::string_view text, std::size_t pos, const LeadByteTest& isLeadByte);

// Offset of the last single-byte `ch`, never the second byte of a double-byte character;
// std::string_view::npos when there is none.
std::size_t FindLast(std::string_view text, char ch, const LeadByteTest& isLeadByte);

}  // namespace dbcs
