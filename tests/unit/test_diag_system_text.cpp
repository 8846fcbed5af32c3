/*
 * Checks how the placeholders of system messages are filled with one argument or taken out, in
 * narrow and wide text.
 */
#include "diag/portable/SystemText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// No "%1" of the system's messages reaches the player or the log.
TEST(SystemText, PlaceholdersCarryTheArgumentOrGo) {
    const struct {
        const char* text;
        const char* argument;
        const char* filled;
    } cases[] = {
        {"%1 is not a valid Win32 application.", "C:\\g\\c.exe",
         "C:\\g\\c.exe is not a valid Win32 application."},
        {"%1 is not a valid Win32 application.", "", "is not a valid Win32 application."},
        {"%1 \xB5\xC4 EXE", "", "\xB5\xC4 EXE"},  // GBK text, as the log gets it
        {"The file %1!s! and %2 are missing", "x", "The file x and x are missing"},
        {"The file %1!s! and %2 are missing", "", "The file and are missing"},
        {"100%% done, %0 %x %", "y", "100% done, %0 %x %"},
        {"no placeholder", "z", "no placeholder"},
        {"%12 twelve", "a", "a twelve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every numbered placeholder gets the same argument, and "%12" is one placeholder, not
        // "%1" and a 2. With an empty argument a neighbouring space goes too, so "The file %1!s!
        // and %2 are missing" leaves no double spaces.
        EXPECT_EQ(c.filled,
                  diag::FillPlaceholders(std::string_view(c.text), std::string_view(c.argument)));
    }
    EXPECT_EQ(L"C:\\x.exe is bad", diag::FillPlaceholders(std::wstring_view(L"%1 is bad"),
                                                          std::wstring_view(L"C:\\x.exe")));
}

}  // namespace
