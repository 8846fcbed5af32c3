#pragma once
// Shared by the log, the start lines and the crash report; not for the rest of the program.
#include <windows.h>

#include <string>

#include "diag/portable/LogGate.h"
#include "diag/portable/LogLine.h"

namespace diag {
namespace detail {

// The program's file name without its extension: "launcher" for launcher.exe.
std::wstring ProgramStem();

// %LOCALAPPDATA%\<program>: where the log and the dumps live. Empty when the system names
// no such folder.
std::wstring DataFolder();

// Creates `sub` (and the program's folder) under DataFolder(); false when it cannot.
bool MakeDataSubfolder(const std::wstring& path);

std::string ToUtf8(const wchar_t* text, size_t length);
inline std::string ToUtf8(const std::wstring& text) {
    return ToUtf8(text.data(), text.size());
}
std::string AnsiToUtf8(const char* text, size_t length);

LocalTime Now();

// A line whose message is UTF-8 already.
void LogUtf8(Level level, const char* area, const std::string& message);
// A line of UTF-8 `text` and then `path` as LoggedPath shows it, masked when it is written.
void LogWithPath(Level level, const char* area, const std::string& text, const std::wstring& path);

// Opens the log for Start; false when it was open already or has no folder.
bool OpenLog();

// A line written at once from a crashing process: waits a bounded time for the log's locks
// (about 2 s for this process's, 0.3 s for the one launchers share), then writes it on its
// own if it must. Kept lines and pending counts are written first. Like every line of the area
// "crash", it is kept in the file of the runs too.
void LogFromCrash(const std::string& message);

// How many lines an area may write (see Budget); a burst of 0 lets every line through. For
// tests that fill the files on purpose.
void SetLineBudget(Budget budget);

// Whether log_level is off; false while the level is not known.
bool LogIsOff();

}  // namespace detail
}  // namespace diag
