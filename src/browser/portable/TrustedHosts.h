// Which pages the launcher trusts: the operator's list of host patterns (the key
// "trusted_hosts") and the test of an address against it. An address is compared as the
// browser control reports it: no name lookup, no decoding, nothing made canonical beyond
// letter case and one trailing dot of the host. Whatever cannot be read without doubt (user
// information, a backslash or a stray character before the path, an odd number form of an
// IP address) is not trusted. Kept free of windows.h so that it is tested and fuzzed
// natively.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "winlib/portable/DoubleByte.h"

namespace trust {

// One entry of the list: "example.com", "*.example.com", "127.0.0.1:8765", "[::1]".
struct HostPattern {
    std::string host;         // lower case, without a trailing dot; IPv6 keeps its brackets
    bool subdomains = false;  // "*.": any name below `host`, never `host` itself
    int port = 0;             // 0: any port
};

struct HostList {
    // The key holds at least one entry, well-formed or not: the checks apply, and an entry
    // that is not well-formed trusts nothing.
    bool set = false;
    bool files = false;  // the entry "file:": pages opened from files on local drives
    std::vector<HostPattern> hosts;
};

// An entry the launcher ignores, and why, for the skin checker.
struct BadEntry {
    std::string entry;
    std::string why;
};

// Whether a name is a public suffix, under which anyone may register a site ("com",
// "co.uk", "github.io"): the public suffix list's answer (the launcher's PublicSuffixes, the
// Linux skin checker's libpsl).
using PublicSuffixTest = bool (*)(std::string_view name);

// Entries are separated by commas, semicolons or white space; empty ones do not count. A
// "*." entry over a public suffix would trust sites of anyone: it trusts nothing. A name of
// one label is a public suffix by the list's own default rule; longer ones are known only
// to `isPublicSuffix`.
HostList ParseHostList(std::string_view text, std::vector<BadEntry>* bad = nullptr,
                       const PublicSuffixTest& isPublicSuffix = nullptr);

enum class Scheme {
    Http,
    Https,
    File,    // "file:" addresses, drive paths and UNC paths
    Script,  // "javascript:", "vbscript:": runs in the page that is shown
    Blank,   // "about:blank": an empty page
    Other,
};

struct Address {
    Scheme scheme = Scheme::Other;
    // Http and Https: the host and port were read without doubt.
    bool readable = false;
    std::string host;  // lower case, without a trailing dot
    int port = 0;      // the port the address reaches (80 and 443 when none is written)
    // File: a file on a local drive (not a share, not another host).
    bool localFile = false;
};

Address ReadAddress(std::string_view url);

// Converts a host of characters outside ASCII to its ASCII (IDNA) form; false when it has
// none. On Windows the system's converter, with the rules the browser uses for names.
using IdnaConverter = bool (*)(std::u16string_view host, std::string& ascii);

// The address as the browser control reports it (UTF-16), in the ASCII form that trust is
// read from: a web address's host of other characters in its IDNA form, and every other
// character outside ASCII percent-encoded as UTF-8, as the browser sends it. Nothing is
// narrowed to a code page, so no character can turn into another on the way ("T\u0E01@A"
// never becomes "T?@A"). Empty when the address cannot be read so (a host that has no IDNA
// form, user information beside such a host, broken UTF-16): such an address is trusted
// by no list and is never handed on.
std::string AsciiAddress(std::u16string_view url, const IdnaConverter& toAscii);

// Whether the list names the address; an empty list names nothing.
bool Matches(const HostList& list, std::string_view url);

// Whether a page at `url` may act: always when the key is not set, else when listed.
inline bool Allows(const HostList& list, std::string_view url) {
    return !list.set || Matches(list, url);
}

enum class Navigation {
    Allow,
    OpenInShell,  // cancel, and open the address in the player's default browser
    Cancel,
};

// A top-level navigation of a browser to `url`. A script address runs in the page already
// shown and about:blank holds nothing, so neither is stopped; neither becomes trusted.
Navigation DecideNavigation(const HostList& list, std::string_view url);

// Starts with "http://" or "https://", in any letter case: the only addresses ever handed to
// the player's browser.
bool IsWebAddress(std::string_view url);

// The address with every character that could end or split an argument of the browser's
// command line (space, control characters, quotes, shell metacharacters) percent-encoded.
// The bytes of double-byte characters are left as they are.
std::string ShellSafeAddress(std::string_view url, const dbcs::LeadByteTest& isLeadByte = nullptr);

}  // namespace trust
