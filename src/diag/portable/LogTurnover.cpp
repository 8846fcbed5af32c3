/*
 * Moves numbered log files up one place, trims a text to its newest lines and derives a lock's
 * name from a path. TurnOver first asks whether each file concerned can move, and only then
 * changes anything.
 */
#include "diag/portable/LogTurnover.h"

#include "winlib/portable/Format.h"

namespace diag {

Turnover TurnOver(TurnoverFiles& files, int kept) {
    Turnover result;
    if (!files.Exists(0)) {
        result.done = true;  // nothing to turn over: the next line starts a new file
        return result;
    }
    // The lowest free place: everything below it moves up one.
    int free = 1;
    while (free <= kept && files.Exists(free)) ++free;
    const bool full = free > kept;
    // With 3 kept and files 0, 1 and 3 present, the free place is 2: only 1 and 0 move, and 3
    // stays.
    const int top = full ? kept : free - 1;
    for (int n = 0; n <= top; ++n) {
        if (!files.Movable(n)) {
            result.stoppedAt = n;
            return result;
        }
    }
    if (full && !files.Remove(kept)) {
        result.stoppedAt = kept;
        return result;
    }
    // Runs from the highest number down, because Move does not replace a file: each target is free
    // by then.
    for (int n = full ? kept - 1 : top; n >= 0; --n) {
        if (!files.Move(n, n + 1)) {
            result.stoppedAt = n;
            return result;
        }
    }
    result.done = true;
    return result;
}

std::string NewestLines(const std::string& content, uint64_t keep) {
    static const char kMark[] = "\xEF\xBB\xBF";
    const size_t body = content.compare(0, 3, kMark) == 0 ? 3 : 0;
    std::string text = content.substr(body);
    // Done before measuring, so the added bytes count towards `keep`.
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    size_t from = 0;
    // "aa\nbb\ncc\n" with `keep` 5 loses two lines and leaves "cc\n"; a last line longer than
    // `keep` goes too.
    while (text.size() - from > keep) {
        const size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            from = text.size();
            break;
        }
        from = end + 1;
    }
    return content.substr(0, body) + text.substr(from);
}

std::string LockName(const std::string& path) {
    // FNV-1a, 64 bits: enough that two logs of one user never meet.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : path) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[48];
    text::Format(name, sizeof(name), "Global\\diag-log-%016llx",
                 static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace diag
