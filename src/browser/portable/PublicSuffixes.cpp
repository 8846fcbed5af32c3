#include "browser/portable/PublicSuffixes.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace trust {
namespace {

// "a.b.c" as "c.b.a".
std::string Reversed(std::string_view name) {
    std::string out;
    while (!name.empty()) {
        const size_t dot = name.rfind('.');
        if (!out.empty()) out += '.';
        if (dot == std::string_view::npos) {
            out.append(name);
            break;
        }
        out.append(name.substr(dot + 1));
        name = name.substr(0, dot);
    }
    return out;
}

// Where the rest of an entry that starts at `at` ends: after its byte with the high bit set.
size_t EndOfRest(std::string_view entries, size_t at) {
    while (at < entries.size() && !(entries[at] & 0x80)) ++at;
    return at < entries.size() ? at + 1 : std::string_view::npos;
}

// Whether an entry kept as `marked` (its last byte with the high bit set) sorts after `key`.
bool MarkedAfter(std::string_view marked, std::string_view key) {
    for (size_t i = 0; i < marked.size(); ++i) {
        if (i == key.size()) return true;
        unsigned char c = static_cast<unsigned char>(marked[i]);
        if (i + 1 == marked.size()) c &= 0x7f;
        const unsigned char k = static_cast<unsigned char>(key[i]);
        if (c != k) return c > k;
    }
    return false;
}

uint32_t Number(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

}  // namespace

bool PublicSuffixes::Holds(std::string_view key) const {
    if (m_table.size() < 4) return false;
    const uint32_t groups = Number(m_table, 0);
    if (groups == 0 || (m_table.size() - 4) / 4 < groups) return false;
    const std::string_view entries = m_table.substr(4 + 4 * static_cast<size_t>(groups));
    // A group's first entry is whole, after a zero byte: its text as it is kept, marked.
    const auto first = [&](uint32_t group, std::string_view& marked) {
        const size_t at = Number(m_table, 4 + 4 * static_cast<size_t>(group));
        if (at >= entries.size() || entries[at] != '\0') return false;
        const size_t end = EndOfRest(entries, at + 1);
        if (end == std::string_view::npos) return false;
        marked = entries.substr(at + 1, end - at - 1);
        return true;
    };
    // The last group whose first entry is not after the key.
    uint32_t low = 0, high = groups;
    while (high - low > 1) {
        const uint32_t middle = low + (high - low) / 2;
        std::string_view marked;
        if (!first(middle, marked)) return false;  // damaged
        if (!MarkedAfter(marked, key))
            low = middle;
        else
            high = middle;
    }
    const size_t end = std::min<size_t>(
        entries.size(),
        high < groups ? Number(m_table, 4 + 4 * static_cast<size_t>(high)) : entries.size());
    std::string entry;
    for (size_t at = Number(m_table, 4 + 4 * static_cast<size_t>(low)); at < end;) {
        const size_t shared = static_cast<unsigned char>(entries[at++]);
        const size_t stop = EndOfRest(entries, at);
        if (stop == std::string_view::npos || stop > end || shared > entry.size()) return false;
        entry.resize(shared);
        entry.append(entries.substr(at, stop - at));
        entry.back() &= 0x7f;
        at = stop;
        if (entry == key) return true;
        if (entry > key) return false;
    }
    return false;
}

bool PublicSuffixes::Contains(std::string_view name) const {
    if (name.empty()) return false;
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return true;  // the default rule
    const std::string reversed = Reversed(name);
    if (Holds("e" + reversed)) return false;
    // The parent of a "*." rule is a suffix too, as the list's own library reads it.
    return Holds("n" + reversed) || Holds("w" + reversed) ||
           Holds("w" + Reversed(name.substr(dot + 1)));
}

}  // namespace trust
