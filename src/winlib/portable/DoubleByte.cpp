/*
 * Walks the text forward from its first byte, because a byte's role depends on those before it;
 * FindLast steps by CharLength and keeps the latest match.
 */
#include "winlib/portable/DoubleByte.h"

namespace dbcs {

std::size_t CharLength(std::string_view text, std::size_t pos, const LeadByteTest& isLeadByte) {
    if (isLeadByte && pos + 1 < text.size() && isLeadByte(static_cast<unsigned char>(text[pos])))
        return 2;
    return 1;
}

std::size_t FindLast(std::string_view text, char ch, const LeadByteTest& isLeadByte) {
    std::size_t found = std::string_view::npos;
    for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos, isLeadByte)) {
        if (text[pos] == ch) found = pos;
    }
    return found;
}

}  // namespace dbcs
