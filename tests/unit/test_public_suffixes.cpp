// The launcher's copy of the public suffix list against the list's own library (libpsl, the
// same Debian list): the same answer for every name of a table that covers each kind of rule.
#include "browser/portable/PublicSuffixes.h"

#include <gtest/gtest.h>
#include <libpsl.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Table() {
    std::ifstream file(PUBLIC_SUFFIXES, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(PublicSuffixes, AnswersAsTheListsOwnLibrary) {
    const std::string table = Table();
    ASSERT_GT(table.size(), 10000u) << PUBLIC_SUFFIXES;
    const trust::PublicSuffixes suffixes(table);
    const psl_ctx_t* psl = psl_latest(nullptr);
    ASSERT_NE(nullptr, psl);
    const struct {
        const char* name;
        bool suffix;
    } names[] = {
        {"com", true},
        {"cn", true},
        {"nosuchtld", true},  // default rule
        {"co.uk", true},
        {"com.cn", true},
        {"github.io", true},  // names
        {"example.com", false},
        {"example.co.uk", false},
        {"a.github.io", false},
        {"foo.ck", true},
        {"www.ck", false},  // a "*." rule and its exception
        {"kawasaki.jp", true},
        {"x.kawasaki.jp", true},
        {"city.kawasaki.jp", false},
        {"xn--fiqs8s", true},
        {"xn--55qx5d.cn", true},  // names in IDNA form
        {"", false},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(n.suffix, suffixes.Contains(n.name));
        if (*n.name) {
            EXPECT_EQ(psl_is_public_suffix(psl, n.name) != 0, suffixes.Contains(n.name));
        }
    }
    // A damaged table answers nothing rather than reading past itself.
    EXPECT_FALSE(trust::PublicSuffixes(std::string("\x05nuk.co\n", 8)).Contains("co.uk"));
}

}  // namespace
