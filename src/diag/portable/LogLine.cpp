/*
 * Holds the text side of the log: reading a level word, laying out a line, telling when the file
 * is full and naming its older ones. FormatLine writes the head in a fixed layout, then passes
 * area and message through AppendClean, so that the closing CR LF is the line's only break.
 */
#include "diag/portable/LogLine.h"

#include <cctype>

#include "winlib/portable/Format.h"

namespace diag {

namespace {

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool IsControl(unsigned char c) {
    // Bytes from 0x80 up are not counted as controls, which leaves UTF-8 characters whole.
    return c < 0x20 || c == 0x7F;
}

// Replaces byte for byte, so the length stays. With `spacesToo`, spaces and controls both become
// '_': "my area" gives "my_area".
void AppendClean(std::string& out, const std::string& text, bool spacesToo) {
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (IsControl(byte) || (spacesToo && c == ' '))
            out += spacesToo ? '_' : ' ';
        else
            out += c;
    }
}

}  // namespace

Level ParseLevel(const std::string& value) {
    std::string word = Trimmed(value);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "off") return Level::Off;
    if (word == "error") return Level::Error;
    if (word == "debug") return Level::Debug;
    return Level::Info;
}

const char* LevelName(Level level) {
    switch (level) {
        case Level::Off:
            return "OFF";
        case Level::Error:
            return "ERROR";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
    }
    // Reached only by a value outside the enum.
    return "INFO";
}

std::string FormatLine(const LocalTime& t, unsigned long processId, Level level,
                       const std::string& area, const std::string& message) {
    char head[80];
    text::Format(head, sizeof(head), "%04d-%02d-%02d %02d:%02d:%02d.%03d [%lu] %-5s [", t.year,
                 t.month, t.day, t.hour, t.minute, t.second, t.millisecond, processId,
                 LevelName(level));
    std::string line = head;
    // The 8 spare bytes cover "] ", "..." and CR LF, 7 in all.
    line.reserve(line.size() + area.size() + message.size() + 8);
    AppendClean(line, area, true);
    line += "] ";
    if (message.size() > kMaxMessage) {
        // Cut before a UTF-8 continuation byte would be split from its character.
        size_t cut = kMaxMessage;
        while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
        // A three-byte character at bytes 1999 to 2001 moves the cut from 2000 back to 1999 and is
        // left out whole.
        AppendClean(line, message.substr(0, cut), false);
        line += "...";
    } else {
        AppendClean(line, message, false);
    }
    line += "\r\n";
    return line;
}

bool ShouldRotate(uint64_t currentSize, uint64_t adding, uint64_t limit) {
    // A line that fills the file exactly to the limit still fits. Without the first test, a line
    // longer than the limit would turn over an empty file.
    return currentSize > 0 && currentSize + adding > limit;
}

std::string FileSuffix(int n) {
    return n == 0 ? std::string(".log") : "." + std::to_string(n) + ".log";
}

}  // namespace diag
