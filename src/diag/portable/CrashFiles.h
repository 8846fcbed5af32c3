#pragma once
// The decisions of the crash report that need no system: what a dump is called, which old
// dumps go, and how the log names an exception. Kept free of windows.h so that they are
// tested natively.
#include <cstdint>
#include <string>
#include <vector>

#include "diag/portable/LogLine.h"

namespace diag {

// At most this many dumps are kept, the newest.
const size_t kKeptDumps = 5;

// The exit status of a process that ended on a crash. Not 3: that is what abort() gives.
const int kCrashExitStatus = 4;

// The code of the exception that stands for an uncaught C++ exception or abort() where they
// reach no exception filter by themselves (the i686 build's C++ exceptions are not system
// exceptions).
const uint32_t kFatalAppExit = 0x40000015;

// The system exception that carries a C++ exception of the x86_64 build ("GCC "): uncaught, it
// reaches the exception filter like any other.
const uint32_t kGccException = 0x20474343;

struct DumpFile {
    std::string name;
    uint64_t writeTime;  // any clock that grows with time; ties are broken by name
    uint64_t size;       // bytes; an empty file is no dump
};

// The files to delete before a new dump is written: every empty one (it is no dump and must
// not push a real one out), and the oldest others, so that with the new one at most `keep`
// remain.
std::vector<std::string> DumpsToRemove(std::vector<DumpFile> existing, size_t keep = kKeptDumps);

// "<stem>-20240501-123456-789-<process id>.dmp": sorts by time, and two processes that crash
// in the same millisecond still get two files.
std::string DumpFileName(const std::string& stem, const LocalTime& time, unsigned long processId);

// A short name of a well-known exception code ("access violation"), or empty.
const char* ExceptionName(uint32_t code);

// An exception that the launcher's own code never handles: raised there, it is a crash even
// where a handler of the system's (around a window callback, say) would take it.
bool IsFatalException(uint32_t code);

// What the log and the next start say about a crash.
struct CrashFacts {
    uint32_t code = 0;
    uint64_t address = 0;  // where it happened
    std::string module;    // the module that holds the address, empty if none
    uint64_t moduleOffset = 0;
    bool accessKnown = false;  // an access violation tells what it did where
    int accessKind = 0;        // 0 read, 1 write, 8 execute
    uint64_t accessAddress = 0;
    bool interfaceThread = false;
    unsigned long threadId = 0;
};

// "exception 0xC0000005 (access violation reading 0x0) at ... on the interface thread 77".
std::string DescribeCrash(const CrashFacts& facts);

// What became of a crash's dump.
struct DumpResult {
    enum Kind {
        NoFolder,  // the crashes folder could not be made: no dump was begun
        Pending,   // begun, not finished
        Written,
        Failed,    // the system's dump writer failed
        TimedOut,  // not finished within the limit
        Empty,     // the writer said it was done, and the file is empty
    };
    Kind kind = NoFolder;
    std::string file;           // the dump's file name
    uint64_t bytes = 0;         // Written
    std::string error;          // Failed: the system's code and words
    unsigned limitSeconds = 0;  // TimedOut
};

// The crash line, written before the dump is begun:
// "<crash>; writing dump <file>", or "<crash>; no dump: <why>".
std::string CrashLine(const CrashFacts& facts, const DumpResult& dump);

// The line after the dump: "dump <file> written, <n> bytes", or
// "no dump: <why>; the file is deleted".
std::string DumpLine(const DumpResult& dump);

// The marker's text, which the next start writes after "the previous run crashed ":
// "at <when>: <crash>; dump <file>", or "at <when>: <crash>; no dump: <why>". Written before
// the dump too, then saying that the run ended before the dump was finished.
std::string MarkerText(const LocalTime& when, const CrashFacts& facts, const DumpResult& dump);

}  // namespace diag
