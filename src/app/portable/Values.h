#pragma once
// How the readers of the configuration turn its text values into what they need.
#include <string>

#include "winlib/portable/DoubleByte.h"

namespace values {

// Decimal integer with the C library's atoi rules: leading white space, an optional sign,
// digits up to the first other character; nothing usable gives 0. Out-of-range values
// saturate to INT_MIN / INT_MAX instead of overflowing.
int ToInt(const std::string& text);

// The relative path of an image that a key names: "data\" followed by the value.
std::string ImagePath(const std::string& value);

// Position of the last backslash of an 8-bit path, honouring double-byte characters:
// a trail byte equal to '\' is not a separator. -1 when there is none.
using LeadBytePredicate = dbcs::LeadByteTest;
int FindLastSeparator(const std::string& path, const LeadBytePredicate& isLeadByte);

// The program folder (up to the last separator of the module path) + "\data\" + file name;
// empty when the module path has no separator.
std::string LoginBackgroundPath(const std::string& modulePath, const std::string& fileName,
                                const LeadBytePredicate& isLeadByte);

// The same from a UTF-16 module path, which holds every folder name whole: no code page can
// lose a character of it, and a backslash is always a separator.
std::wstring LoginBackgroundPath(const std::wstring& modulePath, const std::wstring& fileName);

}  // namespace values
