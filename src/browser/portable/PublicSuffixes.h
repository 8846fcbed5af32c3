// The public suffix list as the launcher carries it (scripts/make-public-suffixes.py makes it
// from the list that Debian packages): whether a name is one under which anyone may register
// a site, by the list's rules (names, "*." rules, exceptions, and the default rule that makes
// every single label one). Kept free of windows.h so that it is tested natively against the
// list's own library.
#pragma once

#include <string_view>

namespace trust {

class PublicSuffixes {
  public:
    // `table`: the groups' offsets and the front-coded entries
    // (scripts/make-public-suffixes.py); it must outlive this object.
    explicit PublicSuffixes(std::string_view table) : m_table(table) {}

    // `name`: lower-case ASCII, without a trailing dot.
    bool Contains(std::string_view name) const;

  private:
    // Whether the table holds the entry `key`: one group read, found by its first entry.
    bool Holds(std::string_view key) const;

    std::string_view m_table;
};

}  // namespace trust
