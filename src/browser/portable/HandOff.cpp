/*
 * Builds the client's parameter text from a URL once the main page mark has been seen, in this URL
 * or an earlier one. Decide does all its searching in whole characters, then lets IsSafeParamText
 * choose between starting the client and refusing the text.
 */
#include "browser/portable/HandOff.h"

namespace handoff {
namespace {

constexpr std::string_view kMainPageMark = "web\\main";
constexpr std::string_view kHttpMark = "http://";

}  // namespace

size_t FindFirst(std::string_view text, std::string_view needle,
                 const LeadBytePredicate& isLeadByte) {
    if (needle.empty()) return 0;
    for (size_t pos = 0; pos < text.size(); pos += dbcs::CharLength(text, pos, isLeadByte)) {
        // Near the end of the text compare sees a shorter piece, which cannot equal the needle, so
        // nothing is read past the end.
        if (text.compare(pos, needle.size(), needle) == 0) return pos;
    }
    return std::string_view::npos;
}

bool IsSafeParamText(std::string_view text) {
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

Decision Decide(std::string_view url, bool mainPageSeen, const LeadBytePredicate& isLeadByte) {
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
    // A URL ending in "/dir/page#id" gives "id|" followed by everything up to and including
    // "/dir/".
    decision.params.assign(url.substr(hash + 1));
    decision.params += '|';
    decision.params.append(url.substr(0, slash + 1));
    decision.action = IsSafeParamText(decision.params) ? Action::StartClient : Action::UnsafeParams;
    return decision;
}

}  // namespace handoff
