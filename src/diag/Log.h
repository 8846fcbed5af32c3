#pragma once
// The launcher's log, for operators and support desks: one line per event in
// %LOCALAPPDATA%\<program>\logs\<program>.log, UTF-8, each line with the writing process's id,
// turned over at 1 MiB with three older files kept; launchers running at once share the
// files. A line repeated at once is counted, not written, and each area writes only so many
// lines a second; the start, crash and ending lines are kept in <program>-runs.log as well,
// whatever else fills the log. Any file may call it after this one include:
//
//     diag::Info("browser", "navigate %s", diag::Address(url).c_str());
//
// Messages are 8-bit text in the ANSI code page, printf-formatted. Calls never wait for the
// disk (the system's thread pool writes the file) and never fail the caller: without a usable
// folder there is simply no log. Addresses go through diag::Address; query strings, fragments,
// page-command argument values, the hand-off parameter text, cookies and cache entries are
// never written.
#include <string>

#include "diag/portable/LogLine.h"

#if defined(__MINGW_PRINTF_FORMAT)
#define DIAG_PRINTF(fmt, first) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, first)))
#else
#define DIAG_PRINTF(fmt, first)
#endif

namespace diag {

void Error(const char* area, const char* format, ...) DIAG_PRINTF(2, 3);
void Info(const char* area, const char* format, ...) DIAG_PRINTF(2, 3);
void Debug(const char* area, const char* format, ...) DIAG_PRINTF(2, 3);

// Whether a line of this level may be written; for callers whose arguments cost something
// to make. True while the level is not known yet (the line is kept until it is).
bool Enabled(Level level);

// The address as the log may show it: scheme, host and path only, path segments that look
// like secrets hidden, and a local file's folders by their names (see ReduceAddress and
// MaskLocalAddress).
std::string Address(const std::string& url);

// "5 (Access is denied.)": a system error code with the system's words for it, their
// placeholder ("%1") filled with `argument` (a program's path, say) or dropped without one.
std::string SystemError(unsigned long code, const std::string& argument = std::string());

// "0x80040154 (Class not registered)": a COM result with the system's words for it.
std::string ResultCode(long result);

// One line for an image of the skin that did not load: its key, its path and why. A file the
// system cannot open is named with the system's error; a file that opens but did not load
// gets `unusable`, what the loader could not make of it ("not a BMP file the system loads").
void ImageNotLoaded(const char* key, const std::string& path, const char* unusable);
void ImageNotLoaded(const char* key, const std::wstring& path, const char* unusable);

// Opens the log of this process and writes the start lines. Lines logged before Start are
// dropped. Until SetLevel, lines are kept in memory; SetLevel then writes those its level lets
// through and drops the rest.
void Start();

// Sets the level from the value of the configuration key "log_level".
void SetLevel(const std::string& value);

// Says how the process ends and with which status, and writes every kept line before the
// process goes. Call it right before the process ends: after WinMain's last step, before
// exit(1) at the confirmed close and at the hand-off.
void ProcessEnding(int status, const char* reason);

// Writes every kept line now, on the calling thread (the level defaults to info if it is not
// known yet).
void Flush();

// Flushes and closes the file; the next Start opens it again. For tests,
// which open logs in several folders in one process.
void Close();

// The file the log writes to; empty before Start and when there is no local application
// data folder.
std::wstring LogFilePath();

}  // namespace diag
