#include "browser/portable/PublicSuffixes.h"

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

}  // namespace

bool PublicSuffixes::Contains(std::string_view name) const {
    if (name.empty()) return false;
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return true;  // the default rule
    const std::string exact = "n" + Reversed(name);
    const std::string exception = "e" + Reversed(name);
    const std::string wildcard = "w" + Reversed(name.substr(dot + 1));
    // The parent of a "*." rule is a suffix too, as the list's own library reads it.
    const std::string wildcardParent = "w" + Reversed(name);
    bool listed = false;
    std::string entry;
    for (size_t at = 0; at < m_table.size();) {
        const size_t shared = static_cast<unsigned char>(m_table[at++]);
        const size_t end = m_table.find('\n', at);
        if (end == std::string_view::npos || shared > entry.size()) return false;  // damaged
        entry.resize(shared);
        entry.append(m_table.substr(at, end - at));
        at = end + 1;
        if (entry == exception) return false;
        if (entry == exact || entry == wildcard || entry == wildcardParent) listed = true;
    }
    return listed;
}

}  // namespace trust
