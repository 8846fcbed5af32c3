#include "diag/portable/CrashFiles.h"

#include <algorithm>
#include <cinttypes>

#include "winlib/portable/Format.h"

namespace diag {

std::vector<std::string> DumpsToRemove(std::vector<DumpFile> existing, size_t keep) {
    std::vector<std::string> remove;
    for (const DumpFile& dump : existing)
        if (dump.size == 0) remove.push_back(dump.name);
    existing.erase(std::remove_if(existing.begin(), existing.end(),
                                  [](const DumpFile& dump) { return dump.size == 0; }),
                   existing.end());
    // Room for the new one.
    const size_t room = keep > 0 ? keep - 1 : 0;
    if (existing.size() <= room) return remove;
    std::sort(existing.begin(), existing.end(), [](const DumpFile& a, const DumpFile& b) {
        return a.writeTime != b.writeTime ? a.writeTime < b.writeTime : a.name < b.name;
    });
    for (size_t i = 0; i < existing.size() - room; ++i) remove.push_back(existing[i].name);
    return remove;
}

std::string DumpFileName(const std::string& stem, const LocalTime& t, unsigned long processId) {
    char text[64];
    text::Format(text, sizeof(text), "-%04d%02d%02d-%02d%02d%02d-%03d-%lu.dmp", t.year, t.month,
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

bool IsFatalException(uint32_t code) {
    switch (code) {
        case 0xC0000005:  // access violation
        case 0xC0000006:  // in-page error
        case 0xC000001D:  // illegal instruction
        case 0xC0000096:  // privileged instruction
        case 0xC0000094:  // integer division by zero
        case 0xC0000095:  // integer overflow
        case 0xC00000FD:  // stack overflow
        case 0xC000008C:  // array bounds exceeded
        case 0x80000002:  // datatype misalignment
        case 0xC0000409:  // stack buffer overrun
            return true;
    }
    return false;
}

std::string DescribeCrash(const CrashFacts& f) {
    char text[160];
    std::string out;
    text::Format(text, sizeof(text), "exception 0x%08" PRIX32, f.code);
    out += text;
    const char* name = ExceptionName(f.code);
    if (f.accessKnown) {
        const char* what = f.accessKind == 1   ? "writing"
                           : f.accessKind == 8 ? "executing"
                                               : "reading";
        text::Format(text, sizeof(text), " (%s %s 0x%" PRIX64 ")", name, what, f.accessAddress);
        out += text;
    } else if (*name) {
        out += std::string(" (") + name + ")";
    }
    text::Format(text, sizeof(text), " at 0x%" PRIX64, f.address);
    out += text;
    if (!f.module.empty()) {
        text::Format(text, sizeof(text), "+0x%" PRIX64, f.moduleOffset);
        out += " (" + f.module + text + ")";
    }
    text::Format(text, sizeof(text), " on the %s thread %lu",
                 f.interfaceThread ? "interface" : "worker", f.threadId);
    out += text;
    return out;
}

namespace {

std::string WhyNoDump(const DumpResult& d) {
    switch (d.kind) {
        case DumpResult::NoFolder:
            return "the crashes folder could not be made";
        case DumpResult::Pending:
            return "the run ended before " + d.file + " was finished";
        case DumpResult::Failed:
            return d.file + " could not be written: " + d.error;
        case DumpResult::TimedOut:
            return d.file + " was not finished within " + std::to_string(d.limitSeconds) + " s";
        case DumpResult::Empty:
            return d.file + " came out empty";
        case DumpResult::Written:
            break;
    }
    return std::string();
}

}  // namespace

std::string CrashLine(const CrashFacts& facts, const DumpResult& dump) {
    const std::string crash = DescribeCrash(facts);
    if (dump.kind == DumpResult::NoFolder) return crash + "; no dump: " + WhyNoDump(dump);
    return crash + "; writing dump " + dump.file;
}

std::string DumpLine(const DumpResult& dump) {
    if (dump.kind == DumpResult::Written)
        return "dump " + dump.file + " written, " + std::to_string(dump.bytes) + " bytes";
    const bool fileMade = dump.kind != DumpResult::NoFolder && dump.kind != DumpResult::Pending;
    return "no dump: " + WhyNoDump(dump) + (fileMade ? "; the file is deleted" : "");
}

std::string MarkerText(const LocalTime& t, const CrashFacts& facts, const DumpResult& dump) {
    char when[40];
    text::Format(when, sizeof(when), "at %04d-%02d-%02d %02d:%02d:%02d: ", t.year, t.month, t.day,
                 t.hour, t.minute, t.second);
    const std::string outcome =
        dump.kind == DumpResult::Written ? "dump " + dump.file : "no dump: " + WhyNoDump(dump);
    return when + DescribeCrash(facts) + "; " + outcome;
}

}  // namespace diag
