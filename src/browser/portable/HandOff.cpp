#include "browser/portable/HandOff.h"

namespace handoff {
namespace {

constexpr std::string_view kMainPageMark = "web\\main";
constexpr std::string_view kHttpMark = "http://";

// Length of the character that starts at `pos`: 2 for a lead byte with a
// byte after it, else 1 (a lead byte at the very end stands alone).
size_t CharLength(std::string_view text, size_t pos, LeadBytePredicate isLeadByte) {
    if (isLeadByte && pos + 1 < text.size() && isLeadByte(static_cast<unsigned char>(text[pos])))
        return 2;
    return 1;
}

}  // namespace

size_t FindFirst(std::string_view text, std::string_view needle, LeadBytePredicate isLeadByte) {
    if (needle.empty()) return 0;
    for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos, isLeadByte)) {
        if (text.compare(pos, needle.size(), needle) == 0) return pos;
    }
    return std::string_view::npos;
}

size_t FindLast(std::string_view text, char ch, LeadBytePredicate isLeadByte) {
    size_t found = std::string_view::npos;
    for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos, isLeadByte)) {
        if (text[pos] == ch) found = pos;
    }
    return found;
}

bool IsSafeParamText(std::string_view text) {
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

Decision Decide(std::string_view url, bool mainPageSeen, LeadBytePredicate isLeadByte) {
    Decision decision;
    decision.mainPageSeen =
        mainPageSeen || FindFirst(url, kMainPageMark, isLeadByte) != std::string_view::npos;
    if (!decision.mainPageSeen) return decision;
    if (FindFirst(url, kHttpMark, isLeadByte) == std::string_view::npos) return decision;

    const size_t hash = FindFirst(url, "#", isLeadByte);
    if (hash == std::string_view::npos) return decision;

    // The '/' of "http://" guarantees a last slash; a '/' inside the
    // fragment counts as well.
    const size_t slash = FindLast(url, '/', isLeadByte);
    decision.params.assign(url.substr(hash + 1));
    decision.params += '|';
    decision.params.append(url.substr(0, slash + 1));
    decision.action = IsSafeParamText(decision.params) ? Action::StartClient : Action::UnsafeParams;
    return decision;
}

}  // namespace handoff
