#pragma once
// The system's own words for an error code, for the player's notices.
#include <string>
#include <string_view>

namespace diag {

// FormatMessage's text for `error` in the user's language, without the line break and the
// full stop it ends with, its placeholders filled with `subject` ("%1 is not a valid Win32
// application") or dropped when there is none; empty when the system has no text for it.
std::wstring SystemReason(unsigned long error, std::wstring_view subject = {});

}  // namespace diag
