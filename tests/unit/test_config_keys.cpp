// The operator guide's tables of keys against the launcher's own table: a key added, renamed or
// dropped in one and not the other fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/portable/ConfigKeys.h"

namespace {

// The keys named in the first column of every "| Key |" table of the guide's "Every key"
// section; `game_B_...` stands for each of the ten game buttons.
std::set<std::string> GuideKeys(const std::string& guide) {
    const size_t from = guide.find("\n## Every key\n");
    const size_t to = guide.find("\n## ", from + 1);
    std::istringstream section(guide.substr(from, to - from));
    const char* const buttons[] = {"refreshbtn", "cachebtn", "closebtn", "winbtn",   "minibtn",
                                   "traybtn",    "paybtn",   "webbtn",   "forumbtn", "servicebtn"};
    std::set<std::string> keys;
    bool inKeyTable = false;
    for (std::string line; std::getline(section, line);) {
        if (line.rfind("| Key |", 0) == 0) {
            inKeyTable = true;
            continue;
        }
        if (line.empty() || line[0] != '|') inKeyTable = false;
        if (!inKeyTable || line.rfind("|---", 0) == 0) continue;
        const std::string first = line.substr(1, line.find('|', 1) - 1);
        static const std::regex name("`([a-zA-Z_]+)`");
        for (std::sregex_iterator m(first.begin(), first.end(), name), end; m != end; ++m) {
            const std::string key = (*m)[1].str();
            if (key.rfind("game_B_", 0) != 0) {
                keys.insert(key);
                continue;
            }
            for (const char* button : buttons)
                keys.insert("game_" + std::string(button) + key.substr(6));
        }
    }
    return keys;
}

TEST(ConfigKeys, TheGuideNamesEveryKeyOfTheTableAndNoOther) {
    std::ifstream in(LAUNCHER_SOURCE_DIR "/docs/operator-guide.md", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "docs/operator-guide.md";
    std::set<std::string> table;
    for (const auto* keys : {&skin::KnownKeys(), &skin::OptionalKeys()})
        for (const skin::KeyInfo& key : *keys) table.insert(key.name);
    const std::set<std::string> guide = GuideKeys(text.str());
    std::set<std::string> notInTheGuide, notInTheTable;
    for (const std::string& key : table)
        if (!guide.count(key)) notInTheGuide.insert(key);
    for (const std::string& key : guide)
        if (!table.count(key)) notInTheTable.insert(key);
    EXPECT_EQ(std::set<std::string>{}, notInTheGuide);
    EXPECT_EQ(std::set<std::string>{}, notInTheTable);
    // The section's count of the keys of a complete skin.
    EXPECT_NE(std::string::npos, text.str().find("\n" + std::to_string(skin::KnownKeys().size()) +
                                                 " keys, and the optional"));
}

}  // namespace
