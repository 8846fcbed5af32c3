#pragma once
// config.xml as a file: the most of it the launcher reads, how long it waits for a file that
// another program holds, and what can keep it from the parser. The launcher, its log and the
// skin checker all go by these.
#include <cstdint>

namespace configfile {

// A skin's configuration is a few kilobytes. A file far beyond that is not one (a log or an
// image saved under the name), and reading and parsing it would hold up the start for minutes.
constexpr uint64_t kMaxBytes = 4u * 1024 * 1024;
constexpr uint64_t kMaxMiB = kMaxBytes / (1024 * 1024);

// What became of the file before the parser saw it.
enum class FileState { Read, Missing, Locked, Unreadable, TooLarge };

// A file another program holds open without sharing (an editor saving it, a virus scanner)
// is usually free again a moment later: opened again in steps, for this long in all.
constexpr unsigned kLockWaitMs = 2000;
constexpr unsigned kLockStepMs = 100;

}  // namespace configfile
