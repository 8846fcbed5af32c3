#pragma once
// Addresses as the log may show them: scheme, host and path, nothing else. A query or a
// fragment can carry a session, a ticket or the game client's parameters, and user
// information a password, so none of them is ever written. Kept free of windows.h so that it
// is tested and fuzzed natively.
#include <string>
#include <string_view>

#include "winlib/portable/DoubleByte.h"

namespace diag {

// A reduced address is cut to this many bytes and marked with "...".
const size_t kMaxAddress = 512;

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
std::string ReduceAddress(std::string_view address, const dbcs::LeadByteTest& isLeadByte = nullptr);

}  // namespace diag
