// Decides whether a top-level navigation hands the player over to the
// installed game client, and cuts the client's parameter text from the URL.
// Kept free of windows.h so it can be tested and fuzzed natively.
#pragma once

#include <string>
#include <string_view>

#include "winlib/portable/DoubleByte.h"

namespace handoff {

// Tells whether a byte starts a double-byte character of the current
// multi-byte code page. Empty means a single-byte code page.
using LeadBytePredicate = dbcs::LeadByteTest;

enum class Action {
    None,         // the navigation goes on, nothing is started
    StartClient,  // start the client with `params`, then end the launcher
    UnsafeParams  // would start the client, but `params` could alter its
                  // command line: nothing is started, the navigation goes on
};

struct Decision {
    bool mainPageSeen = false;  // the process-wide flag after this navigation
    Action action = Action::None;
    std::string params;  // "fragment|base" once the URL qualifies
};

// One top-level navigation to `url`, with `mainPageSeen` the flag before it.
Decision Decide(std::string_view url, bool mainPageSeen,
                const LeadBytePredicate& isLeadByte = nullptr);

// Character-aware searches: a match never starts on the second byte of a
// double-byte character. Return std::string_view::npos when absent.
size_t FindFirst(std::string_view text, std::string_view needle,
                 const LeadBytePredicate& isLeadByte);
using dbcs::FindLast;

// False when the text holds a double quote or a control character, either of
// which could end the parameter text early or start a new argument.
bool IsSafeParamText(std::string_view text);

}  // namespace handoff
