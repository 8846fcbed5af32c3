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

bool IsSchemeNamed(std::string_view scheme, std::string_view name) {
    if (scheme.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != name[i]) return false;
    }
    return true;
}

// A segment's characters as the secret rules see them: ASCII as it is, escapes as the byte
// they stand for, anything beyond ASCII as kBeyondAscii.
const char kBeyondAscii = '\x80';

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAlnum(char c) {
    return IsDigit(c) || IsLetter(c);
}

bool IsHex(char c) {
    return HexValue(c) >= 0;
}

bool IsBase64(char c) {
    return IsAlnum(c) || c == '+' || c == '/' || c == '=' || c == '-' || c == '_';
}

// The characters of `segment`; `binary` tells whether escapes stood for control characters
// or for bytes that are no UTF-8 text.
std::string Unescaped(std::string_view segment, const dbcs::LeadByteTest& isLeadByte,
                      bool& binary) {
    std::string out;
    binary = false;
    int continuations = 0;  // escaped bytes still owed to an escaped UTF-8 sequence
    size_t pos = 0;
    while (pos < segment.size()) {
        if (segment[pos] == '%' && pos + 2 < segment.size() && IsHex(segment[pos + 1]) &&
            IsHex(segment[pos + 2])) {
            const unsigned char b = static_cast<unsigned char>(HexValue(segment[pos + 1]) * 16 +
                                                               HexValue(segment[pos + 2]));
            pos += 3;
            if (continuations > 0) {
                --continuations;
                if ((b & 0xC0) == 0x80) {
                    out += kBeyondAscii;
                    continue;
                }
                binary = true;
                continuations = 0;
            }
            if (b < 0x20 || b == 0x7F) binary = true;
            if (b < 0x80) {
                out += static_cast<char>(b);
                continue;
            }
            if (b >= 0xC2 && b <= 0xDF)
                continuations = 1;
            else if (b >= 0xE0 && b <= 0xEF)
                continuations = 2;
            else if (b >= 0xF0 && b <= 0xF4)
                continuations = 3;
            else
                binary = true;
            out += kBeyondAscii;
            continue;
        }
        if (continuations > 0) binary = true;
        continuations = 0;
        const size_t length = dbcs::CharLength(segment, pos, isLeadByte);
        const char c = segment[pos];
        out += length == 1 && static_cast<unsigned char>(c) < 0x80 ? c : kBeyondAscii;
        pos += length;
    }
    if (continuations > 0) binary = true;
    return out;
}

bool IsUuidAt(const std::string& text, size_t pos) {
    static const char kShape[] = "hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh";
    const size_t length = sizeof(kShape) - 1;
    if (text.size() - pos < length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (kShape[i] == '-' ? text[pos + i] != '-' : !IsHex(text[pos + i])) return false;
    }
    return true;
}

// Changes between a letter and a digit next to each other in text[begin, end).
int LetterDigitChanges(const std::string& text, size_t begin, size_t end) {
    int changes = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        if (IsAlnum(text[i]) && IsAlnum(text[i - 1]) && IsDigit(text[i]) != IsDigit(text[i - 1]))
            ++changes;
    }
    return changes;
}

// Whether `check` holds for a maximal run, [begin, end), of characters that `inRun` takes.
template <typename InRun, typename Check>
bool AnyRun(const std::string& text, InRun inRun, Check check) {
    size_t pos = 0;
    while (pos < text.size()) {
        if (!inRun(text[pos])) {
            ++pos;
            continue;
        }
        const size_t begin = pos;
        while (pos < text.size() && inRun(text[pos])) ++pos;
        if (check(begin, pos)) return true;
    }
    return false;
}

// The extension kept of a hidden segment: ".html", or nothing.
std::string_view KeptExtension(std::string_view segment) {
    const size_t dot = segment.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string_view();
    const std::string_view extension = segment.substr(dot);
    if (extension.size() < 2 || extension.size() > 6) return std::string_view();
    for (size_t i = 1; i < extension.size(); ++i) {
        if (!IsAlnum(extension[i])) return std::string_view();
    }
    return extension;
}

// The path with each segment that looks like a secret hidden; separators as they were.
std::string WithoutSecrets(std::string_view path, const dbcs::LeadByteTest& isLeadByte) {
    std::string out;
    out.reserve(path.size());
    size_t begin = 0;
    size_t pos = 0;
    const auto segmentEnds = [&](size_t end) {
        const std::string_view segment = path.substr(begin, end - begin);
        if (LooksLikeSecret(segment, isLeadByte)) {
            out += kHiddenSegment;
            out += KeptExtension(segment);
        } else {
            out += segment;
        }
    };
    while (pos < path.size()) {
        const size_t length = dbcs::CharLength(path, pos, isLeadByte);
        if (length == 1 && IsSeparator(path[pos])) {
            segmentEnds(pos);
            out += path[pos];
            begin = pos + 1;
        }
        pos += length;
    }
    segmentEnds(path.size());
    return out;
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
    out += WithoutSecrets(path, isLeadByte);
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
        return WithoutSecrets(text.substr(0, pair), isLeadByte) +
               WithHost(text.substr(pair), false, isLeadByte);
    const size_t firstEnd = FindFirstOf(text, 0, "/\\", isLeadByte);
    const size_t at = text.substr(0, firstEnd).rfind('@');
    return WithoutSecrets(at == std::string_view::npos ? text : text.substr(at + 1), isLeadByte);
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

bool LooksLikeSecret(std::string_view segment, const dbcs::LeadByteTest& isLeadByte) {
    bool binary = false;
    const std::string text = Unescaped(segment, isLeadByte, binary);
    if (binary) return true;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        if (IsUuidAt(text, pos)) return true;
    }
    const auto digitRun = [](size_t begin, size_t end) { return end - begin >= 6; };
    if (AnyRun(text, IsDigit, digitRun)) return true;
    const auto hexRun = [&text](size_t begin, size_t end) {
        return end - begin >= 8 && LetterDigitChanges(text, begin, end) > 0;
    };
    if (AnyRun(text, IsHex, hexRun)) return true;
    const auto word = [&text](size_t begin, size_t end) {
        return end - begin >= 16 || (end - begin >= 8 && LetterDigitChanges(text, begin, end) >= 2);
    };
    if (AnyRun(text, IsAlnum, word)) return true;
    const auto base64 = [&text](size_t begin, size_t end) {
        return end - begin >= 16 && LetterDigitChanges(text, begin, end) >= 3;
    };
    return AnyRun(text, IsBase64, base64);
}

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
