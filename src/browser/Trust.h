#pragma once
// The launcher's side of trust: the operator's list of trusted hosts as the configuration
// holds it, and the player's own browser for web addresses the launcher does not show.
#include <string>

#include "browser/portable/TrustedHosts.h"

// The list the key "trusted_hosts" gives; not set when the key is absent or empty. Entries
// over a public suffix trust nothing (SystemPublicSuffixes).
trust::HostList ConfiguredTrustedHosts();

// The public suffix list this program carries (a resource the build makes from the list
// that Debian packages); the default rule alone if the resource is missing.
trust::PublicSuffixTest SystemPublicSuffixes();

// The address as the browser control reports it (UTF-16), in the form trust is read from
// (trust::AsciiAddress, hosts in their IDNA form by the system's converter); empty when it
// cannot be read so. Every trust decision reads this, never the address narrowed to the
// ANSI code page, where characters it lacks would turn into others.
std::string TrustAddress(const std::wstring& url);

// Opens an http or https address in the player's default browser: every path that opens one
// comes here. The address is made safe for that browser's command line first; anything else
// is not handed to the shell at all, since the shell would run a program or open a file for
// it. False when nothing was opened.
bool OpenInPlayersBrowser(const char* url);
