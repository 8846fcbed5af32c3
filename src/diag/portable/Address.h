#pragma once
// Addresses as the log may show them: scheme, host and path, nothing else. A query or a
// fragment can carry a session, a ticket or the game client's parameters, and user
// information a password, so none of them is ever written; nor are path segments that look
// like such secrets. Kept free of windows.h so that it
// is tested and fuzzed natively.
#include <string>
#include <string_view>

#include "winlib/portable/DoubleByte.h"

namespace diag {

// A reduced address is cut to this many bytes and marked with "...".
const size_t kMaxAddress = 512;

// What stands in the log for a path segment that looks like a secret: '*' is in no file's
// name and in hardly any address, so it is never taken for a real segment.
const char kHiddenSegment[] = "*";

// Whether a path segment looks like a secret (a session id, a ticket, an account number)
// rather than a word. Its percent escapes are read as the bytes they stand for, and characters
// beyond ASCII count as neither letters nor digits. It looks like one when it holds
//  - 6 or more digits in a row (account and order numbers; "2024", "12345" stay),
//  - 8 or more hex digits in a row with letters and digits among them (session ids, hashes),
//  - a UUID (8-4-4-4-12 hex digits),
//  - letters and digits, 8 or more in a row, that change between letters and digits at least
//    twice ("PATHTOKEN9f8e7d"; "windows10", "release2024", "x86" stay),
//  - letters and digits, 16 or more in a row (base64 without digits; "authentication" stays),
//  - base64 or base64url text ('+', '/', '=', '-', '_' with letters and digits), 16 or more in
//    a row with at least three changes between letters and digits, however it is cut,
//  - escapes of control characters, or of bytes that are not UTF-8 text (binary data).
// Ordinary names stay: "login.html", "launcher", "v2", "index.php", "jquery-3.6.0.min.js".
bool LooksLikeSecret(std::string_view segment, const dbcs::LeadByteTest& isLeadByte = nullptr);

// The length of "scheme:" at the start of `text`; 0 when there is none. One letter before the
// colon is a drive ("C:\..."), not a scheme.
size_t SchemeLength(std::string_view text);

// The address with its query ('?' on), fragment ('#' on) and user information (up to the last
// '@' of the host part) removed, and for addresses other than files also the path's
// parameters (';' on), where servers put session ids. Backslashes separate like slashes, as
// the browser reports them ("http://host\web\main", "C:\pages\login.html"). Spaces and
// control characters before the address, and tabs and line breaks in it, are dropped as a
// browser drops them. Schemes without a host part keep only the scheme ("mailto:",
// "javascript:"), except "file:" and "about:", which keep their path. Separators in text of a
// double-byte code page are found character by character (see dbcs::LeadByteTest), so that
// the host part is never taken shorter than the browser takes it; '?', '#', ';' and '@' are
// found byte by byte, so that doubtful text loses more, never less.
// A path segment (after the host, or of a path without one) that LooksLikeSecret becomes
// kHiddenSegment, keeping its extension of up to 5 letters and digits ("*.html"); the host
// stays as it is.
std::string ReduceAddress(std::string_view address, const dbcs::LeadByteTest& isLeadByte = nullptr);

}  // namespace diag
