// The launcher's copy of the public suffix list against the list's own library (libpsl, the
// same Debian list): the same answer for every name of a table that covers each kind of rule.
#include "browser/portable/PublicSuffixes.h"

#include <gtest/gtest.h>
#include <libpsl.h>

#include <cctype>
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

// Every rule of the list the table is made from, each group's first and last entries among
// them: the rule's name, a name under it and one two labels under it answer as in the list's
// own library. (Rules in other scripts than Latin are in the table in IDNA form, which the
// list's text does not give; the names above check that form.)
TEST(PublicSuffixes, EveryRuleOfTheListAnswersAsTheListsOwnLibrary) {
    const std::string table = Table();
    const trust::PublicSuffixes suffixes(table);
    const psl_ctx_t* psl = psl_latest(nullptr);
    ASSERT_NE(nullptr, psl);
    std::ifstream list(PUBLIC_SUFFIX_LIST);
    ASSERT_TRUE(list) << PUBLIC_SUFFIX_LIST;
    size_t rules = 0;
    for (std::string line; std::getline(list, line);) {
        std::string rule = line.substr(0, line.find_first_of(" \t\r"));
        if (rule.empty() || rule.rfind("//", 0) == 0) continue;
        if (rule[0] == '!') rule.erase(0, 1);
        if (rule.rfind("*.", 0) == 0) rule.erase(0, 2);
        bool latin = true;
        for (char& c : rule) {
            if (static_cast<unsigned char>(c) >= 0x80) latin = false;
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (!latin) continue;
        ++rules;
        for (const std::string& name : {rule, "x." + rule, "y.x." + rule}) {
            EXPECT_EQ(psl_is_public_suffix(psl, name.c_str()) != 0, suffixes.Contains(name))
                << name;
        }
    }
    EXPECT_GT(rules, 8000u);
}

}  // namespace
