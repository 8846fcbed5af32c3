// Fuzzes the cut of the file of the runs, which is read back from disk where anything may have
// changed it: whatever the bytes and the room, what is kept is the byte-order mark the file had
// and an end of the file that starts at a line's start, fits the room and ends with a line end.
#include "diag/portable/LogTurnover.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Names the broken promise before stopping, so that a crash report says what went wrong.
#define Check(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "failed: %s\n", #condition), std::abort()))

const char kMark[] = "\xEF\xBB\xBF";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const uint64_t keep = (static_cast<uint64_t>(data[0]) << 8 | data[1]) % 512;
    const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string kept = diag::NewestLines(content, keep);

    const bool marked = content.compare(0, 3, kMark) == 0;
    Check(kept.compare(0, 3, kMark) == 0 || !marked);
    const std::string body = marked ? kept.substr(3) : kept;
    std::string text = marked ? content.substr(3) : content;
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    Check(body.size() <= keep);
    // The end of the text, from a line's start.
    Check(text.compare(text.size() - body.size(), body.size(), body) == 0);
    const size_t from = text.size() - body.size();
    Check(from == 0 || text[from - 1] == '\n');
    Check(body.empty() || body.back() == '\n');
    // Nothing that fitted was cut: with the line before it, it would not have fitted.
    if (from > 0) {
        const size_t before = from >= 2 ? text.rfind('\n', from - 2) : std::string::npos;
        const size_t previousStart = before == std::string::npos ? 0 : before + 1;
        Check(text.size() - previousStart > keep);
    }
    diag::NewestLines(kept, keep);  // a cut file is cut again
    return 0;
}
