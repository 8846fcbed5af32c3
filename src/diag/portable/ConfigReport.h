#pragma once
// What the log says about config.xml after the launcher has read it: found or not, locked,
// unreadable or too large, read or refused and why, how many keys, which of them the launcher
// does not know. Kept free of
// windows.h so that the wording is tested natively.
#include <cstdint>
#include <string>
#include <vector>

#include "app/portable/ConfigFile.h"
#include "diag/portable/LogLine.h"

namespace diag {

// What the system's XML parser and the store made of the file.
struct ConfigFacts {
    // Whether the file is in the current directory and its bytes could be had.
    configfile::FileState file = configfile::FileState::Missing;
    std::string systemError;      // Locked, Unreadable: the system's error as the log writes it
    uint64_t size = 0;            // TooLarge: the file's size in bytes
    bool parserAvailable = true;  // the DOM document could be created
    bool loaded = false;          // the parser read it
    long errorCode = 0;           // the parser's error code when it refused the file
    std::string reason;           // the parser's reason, in the ANSI code page
    long line = 0, column = 0;    // where the parser found the fault; 0 = not given
    // When the parser gives no position: the skin checker's reading of the same file.
    bool readerUsed = false;
    bool readerOk = false;
    std::string readerReason;
    long readerLine = 0, readerColumn = 0;
    std::vector<std::string> names;  // the table's keys (DOM names of other nodes start '#')
};

struct ReportLine {
    Level level;
    std::string text;
};

// The lines, in the order they are written.
std::vector<ReportLine> DescribeConfig(const ConfigFacts& facts);

// The skin checker's reader over the file's bytes: fills the reader fields of `facts`.
// The one place that calls that reader for the log.
void ReadWithSkinReader(const std::string& bytes, ConfigFacts& facts);

}  // namespace diag
