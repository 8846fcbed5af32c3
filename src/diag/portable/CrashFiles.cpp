/*
 * Picks the old dumps that must go and turns the facts of a crash into names and one line of text,
 * working only on its arguments. The functions keep no shared state and touch no file:
 * DumpsToRemove just returns names, and deleting them is left to the caller. DescribeCrash looks
 * up the exception with ExceptionName and takes the dump's name as given in the facts, so they
 * must be filled in before the call.
 */
#include "diag/portable/CrashFiles.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace diag {

std::vector<std::string> DumpsToRemove(std::vector<DumpFile> existing, size_t keep) {
    std::vector<std::string> remove;
    // Room for the new one.
    const size_t room = keep > 0 ? keep - 1 : 0;
    // This early return also keeps the unsigned subtraction in the loop below from wrapping. With
    // keep 5 and 7 dumps, room is 4 and the 3 oldest go; keep 0 acts like keep 1, and every
    // existing dump goes.
    if (existing.size() <= room) return remove;
    std::sort(existing.begin(), existing.end(), [](const DumpFile& a, const DumpFile& b) {
        return a.writeTime != b.writeTime ? a.writeTime < b.writeTime : a.name < b.name;
    });
    for (size_t i = 0; i < existing.size() - room; ++i) remove.push_back(existing[i].name);
    return remove;
}

std::string DumpFileName(const std::string& stem, const LocalTime& t, unsigned long processId) {
    char text[64];
    // Zero padding gives the date and time fields a fixed width, which is what makes text order
    // follow time order.
    std::snprintf(text, sizeof(text), "-%04d%02d%02d-%02d%02d%02d-%03d-%lu.dmp", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.millisecond, processId);
    return stem + text;
}

const char* ExceptionName(uint32_t code) {
    switch (code) {
        case 0xC0000005:
            return "access violation";
        case 0xC00000FD:
            return "stack overflow";
        case 0xC000001D:
            return "illegal instruction";
        case 0xC0000094:
            return "integer division by zero";
        case 0xC0000095:
            return "integer overflow";
        case 0xC000008E:
            return "floating-point division by zero";
        case 0xC0000096:
            return "privileged instruction";
        case 0xC0000006:
            return "in-page error";
        case 0xC0000409:
            return "stack buffer overrun";
        case 0xC0000374:
            return "heap corruption";
        case 0x80000003:
            return "breakpoint";
        case 0xC0000017:
            return "out of memory";
        case kFatalAppExit:
            return "uncaught C++ exception or abort";
        case kGccException:
            return "uncaught C++ exception";
    }
    // Empty rather than null: DescribeCrash reads the first character and passes the name to %s.
    return "";
}

std::string DescribeCrash(const CrashFacts& f) {
    char text[160];
    std::string out;
    std::snprintf(text, sizeof(text), "exception 0x%08" PRIX32, f.code);
    out += text;
    const char* name = ExceptionName(f.code);
    if (f.accessKnown) {
        // Any kind other than 1 or 8 is worded as reading. Kind 1 at address 0x10 with code
        // 0xC0000005 gives " (access violation writing 0x10)".
        const char* what = f.accessKind == 1   ? "writing"
                           : f.accessKind == 8 ? "executing"
                                               : "reading";
        std::snprintf(text, sizeof(text), " (%s %s 0x%" PRIX64 ")", name, what, f.accessAddress);
        out += text;
    } else if (*name) {
        out += std::string(" (") + name + ")";
    }
    std::snprintf(text, sizeof(text), " at 0x%" PRIX64, f.address);
    out += text;
    if (!f.module.empty()) {
        std::snprintf(text, sizeof(text), "+0x%" PRIX64, f.moduleOffset);
        // The module name is joined as a string, outside the fixed buffer, so its length cannot
        // cut the line short.
        out += " (" + f.module + text + ")";
    }
    std::snprintf(text, sizeof(text), " on the %s thread %lu",
                  f.interfaceThread ? "interface" : "worker", f.threadId);
    out += text;
    out += f.dump.empty() ? std::string("; no dump could be written") : "; dump " + f.dump;
    return out;
}

}  // namespace diag
