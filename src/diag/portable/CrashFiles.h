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
};

// The dumps to delete before a new one is written, so that with it at most `keep` remain:
// the oldest ones.
std::vector<std::string> DumpsToRemove(std::vector<DumpFile> existing, size_t keep = kKeptDumps);

// "<stem>-20240501-123456-789-<process id>.dmp": sorts by time, and two processes that crash
// in the same millisecond still get two files.
std::string DumpFileName(const std::string& stem, const LocalTime& time, unsigned long processId);

// A short name of a well-known exception code ("access violation"), or empty.
const char* ExceptionName(uint32_t code);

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
    std::string dump;  // the dump's file name; empty when none could be written
};

std::string DescribeCrash(const CrashFacts& facts);

}  // namespace diag
