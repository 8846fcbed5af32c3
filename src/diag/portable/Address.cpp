#include "diag/portable/Address.h"

#include <algorithm>
#include <cctype>

namespace diag {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The first of `set` at or after `from` that starts a character; npos when there is none.
size_t FindFirstOf(std::string_view text, size_t from, std::string_view set,
                   const dbcs::LeadByteTest& isLeadByte) {
    for (size_t pos = from; pos < text.size(); pos += dbcs::CharLength(text, pos, isLeadByte)) {
        if (set.find(text[pos]) != std::string_view::npos) return pos;
    }
    return std::string_view::npos;
}

// The length of "scheme:" at the start, 0 when there is none. One letter before the colon is
// a drive ("C:\..."), not a scheme.
size_t SchemeLength(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
    size_t pos = 1;
    while (pos < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
        ++pos;
    }
    if (pos >= text.size() || text[pos] != ':' || pos < 2) return 0;
    return pos + 1;
}

bool IsSchemeNamed(std::string_view scheme, std::string_view name) {
    if (scheme.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != name[i]) return false;
    }
    return true;
}

// The host part without its user information: what follows the last '@'. Any '@' byte
// counts, also the second byte of a double-byte character: the log may show less of such a
// host, never a password.
std::string_view HostOnly(std::string_view authority) {
    const size_t at = authority.rfind('@');
    return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

// "//host/path" (either separator) from `text`: the two separators, the host without user
// information, and the path, cut at ';' when `cutParameters`.
std::string WithHost(std::string_view text, bool cutParameters,
                     const dbcs::LeadByteTest& isLeadByte) {
    const size_t hostEnd = FindFirstOf(text, 2, "/\\", isLeadByte);
    const std::string_view authority =
        text.substr(2, hostEnd == std::string_view::npos ? std::string_view::npos : hostEnd - 2);
    std::string out(text.substr(0, 2));
    out += HostOnly(authority);
    if (hostEnd == std::string_view::npos) return out;
    std::string_view path = text.substr(hostEnd);
    if (cutParameters) path = path.substr(0, path.find(';'));
    out += path;
    return out;
}

// Where two separators follow each other, character by character; npos when nowhere.
size_t FindSeparatorPair(std::string_view text, const dbcs::LeadByteTest& isLeadByte) {
    size_t previous = std::string_view::npos;
    for (size_t pos = 0; pos < text.size(); pos += dbcs::CharLength(text, pos, isLeadByte)) {
        const bool separator =
            dbcs::CharLength(text, pos, isLeadByte) == 1 && IsSeparator(text[pos]);
        if (separator && previous != std::string_view::npos) return previous;
        previous = separator ? pos : std::string_view::npos;
    }
    return std::string_view::npos;
}

// Text that is not "scheme://host/...": a path, or something a browser would not report.
// Whatever follows two separators may still be read as a host part with user information
// ("\\\\server\\share", "//user:pw@host"), and so may a first segment with an '@'
// ("user:pw@host/...").
std::string WithoutHostParts(std::string_view text, const dbcs::LeadByteTest& isLeadByte) {
    const size_t pair = FindSeparatorPair(text, isLeadByte);
    if (pair != std::string_view::npos)
        return std::string(text.substr(0, pair)) + WithHost(text.substr(pair), false, isLeadByte);
    const size_t firstEnd = FindFirstOf(text, 0, "/\\", isLeadByte);
    const size_t at = text.substr(0, firstEnd).rfind('@');
    return std::string(at == std::string_view::npos ? text : text.substr(at + 1));
}

std::string Capped(std::string text, const dbcs::LeadByteTest& isLeadByte) {
    if (text.size() <= kMaxAddress) return text;
    size_t cut = 0;
    while (cut < text.size()) {
        const size_t next = cut + dbcs::CharLength(text, cut, isLeadByte);
        if (next > kMaxAddress) break;
        cut = next;
    }
    text.resize(cut);
    return text + "...";
}

}  // namespace

std::string ReduceAddress(std::string_view address, const dbcs::LeadByteTest& isLeadByte) {
    // What a browser ignores: leading spaces and controls, tabs and line breaks anywhere.
    size_t begin = 0;
    while (begin < address.size() && static_cast<unsigned char>(address[begin]) <= 0x20) ++begin;
    std::string text;
    text.reserve(address.size() - begin);
    for (size_t pos = begin; pos < address.size(); ++pos) {
        const char c = address[pos];
        if (c != '\t' && c != '\n' && c != '\r') text += c;
    }
    // Bytes, not characters: neither '?' nor '#' is ever the second byte of a double-byte
    // character, and a stray lead byte must not hide one.
    text.resize(std::min(text.size(), text.find_first_of("?#")));

    const size_t schemeLength = SchemeLength(text);
    if (schemeLength == 0) return Capped(WithoutHostParts(text, isLeadByte), isLeadByte);

    const std::string_view scheme = std::string_view(text).substr(0, schemeLength - 1);
    const std::string_view rest = std::string_view(text).substr(schemeLength);
    const bool isFile = IsSchemeNamed(scheme, "file");
    std::string out(text.substr(0, schemeLength));
    if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
        out += WithHost(rest, !isFile, isLeadByte);
    } else if (isFile || IsSchemeNamed(scheme, "about")) {
        out += WithoutHostParts(rest, isLeadByte);
    }
    return Capped(out, isLeadByte);
}

}  // namespace diag
