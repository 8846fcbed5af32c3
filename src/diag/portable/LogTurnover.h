#pragma once
// How the log's files turn over without losing what they hold, how the file of the runs stays
// small, and the name of the lock that two launchers share. Kept free of windows.h so that it
// is tested natively.
#include <cstdint>
#include <string>

#include "diag/portable/LogLine.h"

namespace diag {

// The files a turn-over touches, numbered as FileSuffix numbers them: 0 the current file, 1 to
// kKeptFiles the older ones. The log's files on disk, or a stand-in in tests.
class TurnoverFiles {
  public:
    virtual ~TurnoverFiles() = default;
    virtual bool Exists(int n) = 0;
    // Whether the file could be moved or deleted now: a program that holds it open without
    // sharing its deletion makes this false.
    virtual bool Movable(int n) = 0;
    virtual bool Remove(int n) = 0;
    // Never replaces a file that is there.
    virtual bool Move(int from, int to) = 0;
};

struct Turnover {
    bool done = false;   // the current file is the newest older one now
    int stoppedAt = -1;  // the file that could not be moved or deleted
};

// The current file becomes .1 and each older one moves up one. The oldest is deleted only when
// every place is taken; a gap left by an earlier turn-over that stopped half-way is filled
// instead. Nothing is touched unless every file that must move or go is Movable; a move that
// fails all the same stops the turn-over there, every file still under some name.
Turnover TurnOver(TurnoverFiles& files, int kept = kKeptFiles);

// What follows the program's name in the name of the file of the runs, which keeps the start,
// crash and ending lines of the last runs whatever else the runs write.
const char* const kRunsSuffix = "-runs.log";

// The file of the runs is cut when a line would take it past kRunsLimit: its oldest lines go,
// whole lines, until kRunsKept bytes are left, so that it is rewritten once in many runs.
const uint64_t kRunsLimit = 64 * 1024;
const uint64_t kRunsKept = 48 * 1024;

// The newest whole lines of `content` (lines end with LF) that fit in `keep` bytes; a leading
// byte-order mark is kept and not counted. A last line without its end gets one (CR LF).
std::string NewestLines(const std::string& content, uint64_t keep);

// The name of the system-wide lock of the log at `path` (its UTF-8, case folded by the
// caller): "Global\diag-log-" and 16 hexadecimal digits of a hash of the path, since a name
// may not hold backslashes beyond its namespace's.
std::string LockName(const std::string& path);

}  // namespace diag
