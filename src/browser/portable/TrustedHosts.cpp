#include "browser/portable/TrustedHosts.h"

#include <algorithm>
#include <cstdint>

#include "winlib/portable/Ascii.h"

namespace trust {
namespace {

using ascii::IsDigit;
using ascii::StartsWithNoCase;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii::Lower(c);
    return out;
}

bool IsSeparator(char c) {
    return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' ||
           c == '\v';
}

// 1 to 65535 in decimal digits; 0 for anything else.
int ReadPort(std::string_view text) {
    if (text.empty()) return 0;
    long value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return 0;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the value never exceeds 655359 and a long run of digits
        // cannot overflow. "65536" fails on its fifth digit, while "0080" is read as 80.
        if (value > 65535) return 0;
    }
    return static_cast<int>(value);
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// Four decimal parts of 0 to 255 without leading zeros: the one IPv4 form compared. Other
// forms ("127.1", "0x7f.0.0.1", "017.0.0.1") name the same machines in some programs and
// other ones in others.
bool IsDottedQuad(std::string_view host) {
    int parts = 0;
    size_t start = 0;
    // The "<=" lets the empty part after a final dot be visited and refused: for "1.2.3." the
    // fourth pass starts at 6, the size of the text.
    while (start <= host.size()) {
        size_t dot = host.find('.', start);
        if (dot == std::string_view::npos) dot = host.size();
        const std::string_view part = host.substr(start, dot - start);
        if (!AllDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
            return false;
        // The tests above leave one to three digits, so stoi cannot throw; what remains to be
        // refused is 256 to 999.
        if (std::stoi(std::string(part)) > 255) return false;
        ++parts;
        start = dot + 1;
        if (dot == host.size()) break;
    }
    return parts == 4;
}

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    c = ascii::Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The inside of "[...]" read as the URL standard reads an IPv6 address (eight pieces, one
// "::", a dotted IPv4 tail of four strict decimal parts); false where the standard fails.
bool ParseIpv6(std::string_view text, uint16_t (&pieces)[8]) {
    for (uint16_t& piece : pieces) piece = 0;
    int index = 0, compress = -1;
    size_t at = 0;
    const auto c = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
    if (c(at) == ':') {
        if (c(at + 1) != ':') return false;
        at += 2;
        compress = ++index;
    }
    while (at < text.size()) {
        if (index == 8) return false;
        if (c(at) == ':') {
            if (compress != -1) return false;
            ++at;
            compress = ++index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && HexValue(c(at)) >= 0) {
            value = value * 16 + static_cast<unsigned>(HexValue(c(at)));
            ++at;
            ++length;
        }
        if (c(at) == '.') {
            if (length == 0 || index > 6) return false;
            at -= static_cast<size_t>(length);
            int numbers = 0;
            while (at < text.size()) {
                if (numbers > 0) {
                    if (c(at) != '.' || numbers >= 4) return false;
                    ++at;
                }
                if (!IsDigit(c(at))) return false;
                int part = -1;
                while (IsDigit(c(at))) {
                    const int digit = c(at) - '0';
                    if (part == 0) return false;  // no leading zero
                    part = part < 0 ? digit : part * 10 + digit;
                    if (part > 255) return false;
                    ++at;
                }
                pieces[index] = static_cast<uint16_t>(pieces[index] * 0x100 + part);
                ++numbers;
                if (numbers == 2 || numbers == 4) ++index;
            }
            if (numbers != 4) return false;
            break;
        }
        if (c(at) == ':') {
            ++at;
            if (at >= text.size()) return false;
        } else if (at < text.size()) {
            return false;
        }
        pieces[index++] = static_cast<uint16_t>(value);
    }
    if (compress != -1) {
        int swaps = index - compress;
        index = 7;
        while (index != 0 && swaps > 0) {
            const uint16_t kept = pieces[index];
            pieces[index] = pieces[compress + swaps - 1];
            pieces[compress + swaps - 1] = kept;
            --index;
            --swaps;
        }
    } else if (index != 8) {
        return false;
    }
    return true;
}

// The standard's serialisation: lower-case hexadecimal without leading zeros, the first
// longest run of two or more zero pieces written "::".
std::string Ipv6Text(const uint16_t (&pieces)[8]) {
    int bestStart = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[j] == 0) ++j;
        if (j - i > bestLength) bestStart = i, bestLength = j - i;
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            out += i == 0 ? "::" : ":";
            i += bestLength - 1;
            continue;
        }
        static const char digits[] = "0123456789abcdef";
        std::string piece;
        for (uint16_t v = pieces[i]; v || piece.empty(); v = static_cast<uint16_t>(v >> 4))
            piece.insert(piece.begin(), digits[v & 15]);
        out += piece;
        if (i < 7) out += ':';
    }
    return out + "]";
}

// "[...]" as the standard writes it, or empty when it is no IPv6 address.
std::string CanonicalIpv6(std::string_view host) {
    if (host.size() < 3 || host.front() != '[' || host.back() != ']') return std::string();
    uint16_t pieces[8];
    if (!ParseIpv6(host.substr(1, host.size() - 2), pieces)) return std::string();
    return Ipv6Text(pieces);
}

bool IsIpv6Literal(std::string_view host) {
    return !CanonicalIpv6(host).empty();
}

// The standard reads a host whose last label is a number (decimal, or "0x" and hexadecimal
// digits) as an IPv4 address.
bool EndsInANumber(std::string_view label) {
    if (AllDigits(label)) return true;
    if (label.size() < 2 || label[0] != '0' || ascii::Lower(label[1]) != 'x') return false;
    for (char c : label.substr(2))
        if (HexValue(c) < 0) return false;
    return true;
}

enum class HostForm { Invalid, Name, Ipv4, Ipv6 };

// `host` in lower case and without its trailing dot.
HostForm ClassifyHost(std::string_view host) {
    if (host.empty()) return HostForm::Invalid;
    if (host.front() == '[') return IsIpv6Literal(host) ? HostForm::Ipv6 : HostForm::Invalid;
    size_t start = 0;
    std::string_view last;
    while (true) {
        size_t dot = host.find('.', start);
        const std::string_view label = host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty()) return HostForm::Invalid;
        for (char c : label)
            if (!(c >= 'a' && c <= 'z') && !IsDigit(c) && c != '-' && c != '_')
                return HostForm::Invalid;
        last = label;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // A name ending in a number is read as an IPv4 address (the other number forms too, which
    // name the same machines in some programs and other ones in others).
    if (EndsInANumber(last)) return IsDottedQuad(host) ? HostForm::Ipv4 : HostForm::Invalid;
    return HostForm::Name;
}

// Lower case, one trailing dot dropped: "Example.COM." and "example.com" are one host.
std::string NormalHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        const std::string canonical = CanonicalIpv6(host);
        if (!canonical.empty()) return canonical;
    }
    std::string out = Lower(host);
    if (!out.empty() && out.back() == '.' && out.front() != '[') out.pop_back();
    return out;
}

// "host", "host:port", "[v6]" or "[v6]:port" into its parts; false when not of that form.
bool SplitHostPort(std::string_view text, std::string_view& host, std::string_view& port,
                   bool& hasPort) {
    hasPort = false;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        host = text.substr(0, close + 1);
        const std::string_view rest = text.substr(close + 1);
        if (rest.empty()) return true;
        if (rest.front() != ':') return false;
        port = rest.substr(1);
        hasPort = true;
        return true;
    }
    // Without brackets the first colon ends the host. A bare "fe80::1" therefore splits into
    // "fe80" and ":1", and ReadPort turns the latter into 0, which callers refuse.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        host = text;
        return true;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    hasPort = true;
    return true;
}

bool ParseEntry(std::string_view entry, HostList& list, std::string& why,
                const PublicSuffixTest& isPublicSuffix) {
    if (Lower(entry) == "file:") {
        list.files = true;
        return true;
    }
    if (entry.find("://") != std::string_view::npos) {
        why = "an entry is a host name, not an address: leave out the scheme";
        return false;
    }
    HostPattern pattern;
    std::string_view rest = entry;
    if (rest.size() >= 2 && rest[0] == '*' && rest[1] == '.') {
        pattern.subdomains = true;
        rest.remove_prefix(2);
    }
    const size_t slash = rest.find_first_of("/\\?#@");
    if (slash != std::string_view::npos) {
        why = std::string("an entry is a host name and an optional port; '") + rest[slash] +
              "' has no place in it";
        return false;
    }
    std::string_view host, port;
    bool hasPort = false;
    if (!SplitHostPort(rest, host, port, hasPort)) {
        why = "not a host name, an IP address or an IPv6 address in brackets";
        return false;
    }
    if (hasPort) {
        pattern.port = ReadPort(port);
        if (pattern.port == 0) {
            why = "the port must be a number from 1 to 65535";
            return false;
        }
    }
    pattern.host = NormalHost(host);
    const HostForm form = ClassifyHost(pattern.host);
    if (form == HostForm::Invalid) {
        why = pattern.host.empty()
                  ? "no host name"
                  : "not a host name, an IP address or an IPv6 address in brackets";
        return false;
    }
    if (pattern.subdomains && form != HostForm::Name) {
        why = "\"*.\" goes before a domain name, not before an IP address";
        return false;
    }
    if (pattern.subdomains && (pattern.host.find('.') == std::string::npos ||
                               (isPublicSuffix && isPublicSuffix(pattern.host)))) {
        why = "\"" + pattern.host +
              "\" is a public suffix: \"*.\" before it would trust the sites of anyone who "
              "registers a name under it";
        return false;
    }
    list.hosts.push_back(pattern);
    return true;
}

// Reads "//host[:port]" of an http or https address.
void ReadAuthority(std::string_view rest, Address& address) {
    // Each early return leaves `readable` false, and Matches refuses such an address whatever else
    // has been filled in. Only the last line can set it.
    if (rest.substr(0, 2) != "//") return;
    rest.remove_prefix(2);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information hides the real host, and a backslash ends the host for some
    // programs and not for others.
    if (authority.find_first_of("@\\") != std::string_view::npos) return;
    std::string_view host, port;
    bool hasPort = false;
    if (!SplitHostPort(authority, host, port, hasPort)) return;
    // The scheme's own port is filled in when none is written, so the pattern "example.com:443"
    // also matches an https address without a port.
    address.port = address.scheme == Scheme::Https ? 443 : 80;
    if (hasPort) {
        address.port = ReadPort(port);
        if (address.port == 0) return;
    }
    address.host = NormalHost(host);
    address.readable = ClassifyHost(address.host) != HostForm::Invalid;
}

// "C:", "C|" and then the end or a separator.
bool StartsWithDrive(std::string_view path) {
    // "C:x" fails: it has no separator after the colon, so it is relative to the drive's current
    // directory.
    return path.size() >= 2 && ascii::IsLetter(path[0]) && (path[1] == ':' || path[1] == '|') &&
           (path.size() == 2 || path[2] == '/' || path[2] == '\\');
}

// The part after "file:": "///C:/x", "//localhost/C:/x", "//C:/x", "C:/x", "/C:/x" are
// local; "//server/share/x" and "////server/share" are not.
bool IsLocalFileUrl(std::string_view rest) {
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t end = rest.find_first_of("/\\");
        const std::string_view host = rest.substr(0, end);
        // Has to come before the host test: in "//C:/x" the piece before the next slash is "C:",
        // which would be refused there as the name of another machine.
        if (StartsWithDrive(rest)) return true;
        if (!host.empty() && Lower(host) != "localhost") return false;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    // Only one separator is dropped. "///C:/x" is down to "/C:/x" by now and becomes "C:/x", a
    // drive path; "////server/share" is down to "//server/share" and becomes "/server/share",
    // which is none.
    if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.remove_prefix(1);
    return StartsWithDrive(rest);
}

bool HostMatches(const HostPattern& pattern, const Address& address) {
    if (pattern.port != 0 && pattern.port != address.port) return false;
    if (!pattern.subdomains) return address.host == pattern.host;
    const std::string& host = address.host;
    const size_t size = pattern.host.size();
    // The character before the suffix must be a dot. For the pattern host "example.com" (11
    // characters), "a.example.com" has 13 and a dot at index 1, so it matches; "badexample.com"
    // has 14 and a 'd' at index 2, so it does not. The size test refuses "example.com" itself and
    // ".example.com".
    return host.size() > size + 1 && host.compare(host.size() - size, size, pattern.host) == 0 &&
           host[host.size() - size - 1] == '.';
}

}  // namespace

HostList ParseHostList(std::string_view text, std::vector<BadEntry>* bad,
                       const PublicSuffixTest& isPublicSuffix) {
    HostList list;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsSeparator(text[pos])) ++pos;
        size_t end = pos;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (end == pos) break;
        const std::string_view entry = text.substr(pos, end - pos);
        list.set = true;
        std::string why;
        if (!ParseEntry(entry, list, why, isPublicSuffix) && bad)
            bad->push_back({std::string(entry), why});
        pos = end;
    }
    return list;
}

Address ReadAddress(std::string_view url) {
    Address address;
    // UNC paths: "\\server\share\x", as the control reports files on shares.
    if (url.substr(0, 2) == "\\\\" || url.substr(0, 2) == "//") {
        // `localFile` stays false, so a share is refused even when the list holds "file:".
        address.scheme = Scheme::File;
        return address;
    }
    size_t colon = 0;
    while (colon < url.size() && (ascii::IsLetter(url[colon]) ||
                                  (colon > 0 && (IsDigit(url[colon]) || url[colon] == '+' ||
                                                 url[colon] == '-' || url[colon] == '.'))))
        ++colon;
    // Text without a scheme keeps Scheme::Other and is never matched by a list.
    if (colon == 0 || colon >= url.size() || url[colon] != ':') return address;
    const std::string scheme = Lower(url.substr(0, colon));
    const std::string_view rest = url.substr(colon + 1);
    if (scheme.size() == 1) {
        // A drive path: under Wine "file:///C:/x.html" is reported as "C:\x.html".
        address.scheme = Scheme::File;
        // Takes the whole URL, not `rest`, because the drive letter is part of the test. "C:x" is
        // thus a File address that is not local.
        address.localFile = StartsWithDrive(url);
    } else if (scheme == "http" || scheme == "https") {
        address.scheme = scheme == "http" ? Scheme::Http : Scheme::Https;
        ReadAuthority(rest, address);
    } else if (scheme == "file") {
        address.scheme = Scheme::File;
        address.localFile = IsLocalFileUrl(rest);
    } else if (scheme == "javascript" || scheme == "vbscript") {
        address.scheme = Scheme::Script;
    } else if (scheme == "about" && Lower(rest) == "blank") {
        address.scheme = Scheme::Blank;
    }
    return address;
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends the characters of `text` (UTF-16), those outside ASCII percent-encoded as UTF-8;
// false for a lone surrogate.
bool AppendEncoded(std::u16string_view text, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        unsigned char bytes[4];
        size_t count = 0;
        if (c < 0x800) {
            bytes[count++] = static_cast<unsigned char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            bytes[count++] = static_cast<unsigned char>(0xE0 | (c >> 12));
            bytes[count++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            bytes[count++] = static_cast<unsigned char>(0xF0 | (c >> 18));
            bytes[count++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            bytes[count++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        }
        bytes[count++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        for (size_t b = 0; b < count; ++b) {
            out += '%';
            out += kHexDigits[bytes[b] >> 4];
            out += kHexDigits[bytes[b] & 15];
        }
    }
    return true;
}

bool IsAscii(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

bool StartsWithNoCase16(std::u16string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (text[i] >= 0x80 || ascii::Lower(static_cast<char>(text[i])) != prefix[i]) return false;
    return true;
}

// Decodes one punycode label (what follows "xn--"), RFC 3492; false when it is not valid.
bool DecodePunycode(std::string_view label, std::u16string& out) {
    constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
    std::u32string code;
    const size_t delimiter = label.rfind('-');
    size_t at = 0;
    if (delimiter != std::string_view::npos) {
        for (size_t i = 0; i < delimiter; ++i) {
            if (static_cast<unsigned char>(label[i]) >= 0x80) return false;
            code += static_cast<char32_t>(label[i]);
        }
        at = delimiter + 1;
    }
    uint32_t n = 128, i = 0, bias = 72;
    while (at < label.size()) {
        const uint32_t oldI = i;
        uint32_t w = 1;
        for (uint32_t k = kBase;; k += kBase) {
            if (at >= label.size()) return false;
            const char c = ascii::Lower(label[at++]);
            const uint32_t digit = IsDigit(c)             ? static_cast<uint32_t>(c - '0' + 26)
                                   : c >= 'a' && c <= 'z' ? static_cast<uint32_t>(c - 'a')
                                                          : kBase;
            if (digit >= kBase || digit > (0xFFFFFFFFu - i) / w) return false;
            i += digit * w;
            const uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
            if (digit < t) break;
            if (w > 0xFFFFFFFFu / (kBase - t)) return false;
            w *= kBase - t;
        }
        const uint32_t points = static_cast<uint32_t>(code.size()) + 1;
        uint32_t delta = oldI == 0 ? (i - oldI) / kDamp : (i - oldI) / 2;
        delta += delta / points;
        uint32_t k = 0;
        while (delta > ((kBase - kTMin) * kTMax) / 2) {
            delta /= kBase - kTMin;
            k += kBase;
        }
        bias = k + (kBase - kTMin + 1) * delta / (delta + kSkew);
        if (i / points > 0x10FFFF - n) return false;
        n += i / points;
        i %= points;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return false;
        code.insert(code.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    for (char32_t c : code) {
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return true;
}

// Whether an ASCII host's "xn--" labels are names the converter writes so itself: each
// decodes, and the decoded name converts back to the very same host. Punycode that decodes
// to what is no name ("xn--pokxncvks", circled numbers that map to digits) is refused, as
// the browser refuses it.
bool IdnLabelsValid(std::string_view host, const IdnaConverter& toAscii) {
    std::string lower = Lower(host);
    if (lower.find("xn--") == std::string::npos) return true;
    if (!toAscii) return false;
    if (!lower.empty() && lower.back() == '.') lower.pop_back();
    std::u16string name;
    size_t start = 0;
    while (start <= lower.size()) {
        size_t dot = lower.find('.', start);
        if (dot == std::string::npos) dot = lower.size();
        const std::string_view label = std::string_view(lower).substr(start, dot - start);
        if (label.substr(0, 4) == "xn--") {
            std::u16string decoded;
            if (!DecodePunycode(label.substr(4), decoded) || decoded.empty()) return false;
            name += decoded;
        } else {
            for (char c : label) name += static_cast<char16_t>(c);
        }
        if (dot == lower.size()) break;
        name += u'.';
        start = dot + 1;
    }
    std::string again;
    return toAscii(name, again) && Lower(again) == lower;
}

}  // namespace

std::string AsciiAddress(std::u16string_view url, const IdnaConverter& toAscii) {
    std::string out;
    out.reserve(url.size());
    size_t authorityStart = std::u16string_view::npos;
    if (StartsWithNoCase16(url, "http://")) authorityStart = 7;
    if (StartsWithNoCase16(url, "https://")) authorityStart = 8;
    if (authorityStart != std::u16string_view::npos) {
        const std::u16string_view rest = url.substr(authorityStart);
        const size_t end = rest.find_first_of(u"/\\?#");
        const std::u16string_view authority = rest.substr(0, end);
        if (IsAscii(authority) && authority.find(u'@') == std::u16string_view::npos &&
            authority.find(u'[') == std::u16string_view::npos) {
            const std::string host(
                authority.begin(),
                authority.begin() +
                    static_cast<std::ptrdiff_t>(std::min(authority.find(u':'), authority.size())));
            if (!IdnLabelsValid(host, toAscii)) return std::string();
        }
        if (!IsAscii(authority)) {
            // A name of other characters stands alone: anything beside it (user information,
            // a port of other digits) makes the address unreadable.
            const size_t colon = authority.rfind(u':');
            const std::u16string_view host = authority.substr(0, colon);
            const std::u16string_view port = colon == std::u16string_view::npos
                                                 ? std::u16string_view()
                                                 : authority.substr(colon);
            std::string asciiHost;
            if (authority.find(u'@') != std::u16string_view::npos || !IsAscii(port) || !toAscii ||
                !toAscii(host, asciiHost) || asciiHost.empty())
                return std::string();
            for (char c : asciiHost)
                if (static_cast<unsigned char>(c) >= 0x80) return std::string();
            if (!IdnLabelsValid(asciiHost, toAscii)) return std::string();
            if (!AppendEncoded(url.substr(0, authorityStart), out)) return std::string();
            out += asciiHost;
            if (!AppendEncoded(port, out)) return std::string();
            url = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end);
        }
    }
    if (!AppendEncoded(url, out)) return std::string();
    return out;
}

bool Matches(const HostList& list, std::string_view url) {
    const Address address = ReadAddress(url);
    // Files are settled before the `readable` test, which ReadAddress can pass only for http and
    // https.
    if (address.scheme == Scheme::File) return list.files && address.localFile;
    if (address.scheme != Scheme::Http && address.scheme != Scheme::Https) return false;
    if (!address.readable) return false;
    for (const HostPattern& pattern : list.hosts)
        if (HostMatches(pattern, address)) return true;
    return false;
}

Navigation DecideNavigation(const HostList& list, std::string_view url) {
    // A list that is not set allows everything, before the address is looked at.
    if (!list.set || Matches(list, url)) return Navigation::Allow;
    const Address address = ReadAddress(url);
    if (address.scheme == Scheme::Script || address.scheme == Scheme::Blank)
        return Navigation::Allow;
    // Only a plain web address goes to the player's browser; anything else the shell might
    // run as a program or open as a file.
    return IsWebAddress(url) ? Navigation::OpenInShell : Navigation::Cancel;
}

// Looks at the text itself, not at the scheme from ReadAddress. "http:x" is Scheme::Http there but
// fails here, so DecideNavigation cancels it when it is not listed.
bool IsWebAddress(std::string_view url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

std::string ShellSafeAddress(std::string_view url, const dbcs::LeadByteTest& isLeadByte) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (size_t pos = 0; pos < url.size();) {
        const size_t length = dbcs::CharLength(url, pos, isLeadByte);
        // Unsigned, because a negative char would pass the "<= 0x20" test and give a negative
        // index into kHex.
        const unsigned char c = static_cast<unsigned char>(url[pos]);
        // The length test spares double-byte characters, whose second byte can equal '|' or '^' in
        // some code pages. '%' is not in the set, so escapes already in the address survive and a
        // second call changes nothing. A space, 0x20, becomes "%20" from its two halves 2 and 0.
        const bool encode =
            length == 1 && (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' ||
                            c == '^' || c == '`' || c == '{' || c == '|' || c == '}');
        if (encode) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out.append(url.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

}  // namespace trust
