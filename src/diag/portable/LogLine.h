#pragma once
// What a log line looks like and when the file turns over; kept free of windows.h so that it
// is tested natively.
#include <cstddef>
#include <cstdint>
#include <string>

namespace diag {

// The level of a line, and the threshold set by "log_level": a line is written when its
// level is not above the threshold. Off writes nothing.
enum class Level { Off = 0, Error = 1, Info = 2, Debug = 3 };

// The value of "log_level": off, error, info or debug, in any case, white space around it
// ignored. Anything else, and an absent or empty value, is info.
Level ParseLevel(const std::string& value);

// "ERROR", "INFO", "DEBUG" ("OFF" for completeness).
const char* LevelName(Level level);

inline bool Passes(Level line, Level threshold) {
    return line != Level::Off && static_cast<int>(line) <= static_cast<int>(threshold);
}

// A local time as the system clock gives it.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// A longer message is cut to this many bytes and marked with "...".
const size_t kMaxMessage = 2000;

// One line of the file, CR LF at its end:
//   2024-05-01 12:34:56.789 [4242] INFO  [config] config.xml read: 115 keys
// The number in brackets is the id of the process that wrote it: two launchers share the
// files, and one run's lines are told from the next one's.
// Control characters in the area and the message become spaces, so one event is one line;
// the area loses its spaces too. The message is UTF-8 already.
std::string FormatLine(const LocalTime& time, unsigned long processId, Level level,
                       const std::string& area, const std::string& message);

// The file turns over at this size, and this many older files are kept.
const uint64_t kRotateAt = 1024 * 1024;
const int kKeptFiles = 3;

// While the file cannot turn over (another program holds it, or an older one, open without
// sharing its deletion), ordinary lines that would pass kRotateAt are dropped and counted; the
// line that says so, and the start, crash and ending lines, may use this much more. Only a
// crash line written on its own, when the log's locks cannot be had, goes past that.
const uint64_t kReserve = 16 * 1024;

// Whether a line of `adding` bytes must go into a fresh file: the current one would grow past
// the limit. An empty file takes any line.
bool ShouldRotate(uint64_t currentSize, uint64_t adding, uint64_t limit = kRotateAt);

// What follows the program's name in the file's name: ".log" for the current file (n = 0),
// ".1.log" for the newest older one, up to ".3.log". The extension stays, so that the older
// files open with a double click like the current one.
std::string FileSuffix(int n);

}  // namespace diag
