#include "diag/portable/ConfigReport.h"

#include <cstdint>

#include "app/portable/ConfigKeys.h"
#include "app/portable/SkinXml.h"
#include "winlib/portable/Format.h"

namespace diag {

namespace {

// Unknown keys named in one line; the rest are counted.
const size_t kMaxNamed = 20;

// The one line about a configuration that cannot be used.
std::vector<ReportLine> Unusable(const std::string& what) {
    return {{Level::Error, what + "; the player is told and the launcher ends"}};
}

std::string Position(long line, long column) {
    // A column without a line says nothing, so it is dropped too.
    if (line <= 0) return std::string();
    std::string text = "line " + std::to_string(line);
    if (column > 0) text += ", column " + std::to_string(column);
    return text;
}

std::string Hex(long code) {
    char text[24];
    text::Format(text, sizeof(text), "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(code)));
    return text;
}

// The parser's reason comes with a line break at its end.
std::string Tidy(const std::string& reason) {
    // Trims the final full stop as well, since more text follows on the same line: "Bad tag.\r\n"
    // becomes "Bad tag". A reason made only of such characters becomes empty and is left out.
    size_t end = reason.size();
    while (end > 0 && (reason[end - 1] == '\r' || reason[end - 1] == '\n' ||
                       reason[end - 1] == ' ' || reason[end - 1] == '.'))
        --end;
    return reason.substr(0, end);
}

}  // namespace

std::vector<ReportLine> DescribeConfig(const ConfigFacts& facts) {
    if (!facts.parserAvailable)
        return Unusable("the XML parser is not available: config.xml not read");
    switch (facts.file) {
        case configfile::FileState::Read:
            break;
        case configfile::FileState::Missing:
            return Unusable("config.xml not found in the current directory");
        case configfile::FileState::Locked:
            return Unusable("config.xml is locked by another program: " + facts.systemError +
                            ", still after " + std::to_string(configfile::kLockWaitMs / 1000) +
                            " s");
        case configfile::FileState::Unreadable:
            return Unusable("config.xml cannot be read: " + facts.systemError);
        case configfile::FileState::TooLarge:
            return Unusable("config.xml is too large: " + std::to_string(facts.size) +
                            " bytes, over the " + std::to_string(configfile::kMaxBytes) +
                            " bytes (" + std::to_string(configfile::kMaxMiB) +
                            " MiB) the launcher reads; not read");
    }
    if (!facts.loaded) {
        std::string text = "config.xml refused by the XML parser";
        const std::string reason = Tidy(facts.reason);
        if (!reason.empty()) text += ": " + reason;
        if (facts.line > 0) {
            text += " (" + Position(facts.line, facts.column) + ")";
        }
        if (facts.errorCode != 0) text += " [" + Hex(facts.errorCode) + "]";
        if (facts.line <= 0 && facts.readerUsed) {
            text += "; the parser gives no position";
            if (facts.readerOk) {
                text += "; the skin checker's reader finds no fault in it";
            } else {
                text += "; the skin checker's reader: " + facts.readerReason;
                if (facts.readerLine > 0)
                    text += " (" + Position(facts.readerLine, facts.readerColumn) + ")";
            }
        }
        return Unusable(text);
    }

    std::vector<ReportLine> lines;
    size_t keys = 0;
    std::vector<std::string> unknown;
    for (const std::string& name : facts.names) {
        if (!name.empty() && name[0] == '#') continue;  // comments, text between elements
        ++keys;
        skin::ValueKind kind;
        if (!skin::FindKey(name, kind)) unknown.push_back(name);
    }
    lines.push_back(
        {Level::Info, "config.xml read: " + std::to_string(keys) + (keys == 1 ? " key" : " keys")});
    if (!unknown.empty()) {
        std::string text = "keys the launcher does not know: ";
        for (size_t i = 0; i < unknown.size() && i < kMaxNamed; ++i) {
            if (i > 0) text += ", ";
            text += unknown[i];
        }
        if (unknown.size() > kMaxNamed)
            text += " and " + std::to_string(unknown.size() - kMaxNamed) + " more";
        lines.push_back({Level::Info, text});
    }
    return lines;
}

void ReadWithSkinReader(const std::string& bytes, ConfigFacts& facts) {
    // Replaces all the reader fields and leaves the parser's own findings alone, so both can be
    // reported side by side.
    const skin::XmlDocument document = skin::ParseSkinXml(bytes);
    facts.readerUsed = true;
    facts.readerOk = document.ok;
    facts.readerReason = document.error;
    facts.readerLine = document.errorLine;
    facts.readerColumn = 0;  // the reader gives lines only
}

}  // namespace diag
