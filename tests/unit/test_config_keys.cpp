// The operator guide's tables of keys against the launcher's own table: a key added, renamed or
// dropped in one and not the other fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

std::string ReadGuide() {
    std::ifstream in(LAUNCHER_SOURCE_DIR "/docs/operator-guide.md", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each text key is a key of the table, of a name no other key has, with a built-in text; no
// other key has one.
TEST(ConfigKeys, EveryTextKeyIsAnOptionalTextWithItsBuiltInText) {
    std::set<std::string> names;
    for (const auto* keys : {&skin::KnownKeys(), &skin::OptionalKeys()})
        for (const skin::KeyInfo& key : *keys)
            EXPECT_TRUE(names.insert(key.name).second) << key.name;
    ASSERT_FALSE(skin::TextKeys().empty());
    for (const skin::TextKey& text : skin::TextKeys()) {
        SCOPED_TRACE(text.name);
        skin::ValueKind kind = skin::ValueKind::Url;
        EXPECT_TRUE(skin::FindKey(text.name, kind));
        EXPECT_EQ(skin::ValueKind::Text, kind);
        ASSERT_NE(nullptr, skin::BuiltInText(text.name));
        EXPECT_STRNE("", skin::BuiltInText(text.name));
    }
    for (const skin::KeyInfo& key : skin::KnownKeys())
        EXPECT_EQ(nullptr, skin::BuiltInText(key.name)) << key.name;
    for (const char* other : {"log_level", "error_page", "scale", "", "message_captions"})
        EXPECT_EQ(nullptr, skin::BuiltInText(other)) << other;
}

// The guide's table of texts gives each key's built-in text as its default: the keys of a row
// in its first column, their defaults in the same order, separated by ", ", in its last.
TEST(ConfigKeys, TheGuideGivesEachTextsBuiltInTextAsItsDefault) {
    const std::string guide = ReadGuide();
    const size_t from = guide.find("\n### Texts\n");
    ASSERT_NE(std::string::npos, from);
    std::istringstream section(guide.substr(from, guide.find("\n## ", from) - from));
    std::set<std::string> seen;
    for (std::string line; std::getline(section, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        const std::string first = line.substr(1, line.find('|', 1) - 1);
        std::string last = line.substr(0, line.size() - 1);
        while (!last.empty() && last.back() == ' ') last.pop_back();
        last = last.substr(last.rfind('|') + 2);
        std::vector<std::string> keys, defaults;
        static const std::regex name("`([a-z_]+)`");
        for (std::sregex_iterator m(first.begin(), first.end(), name), end; m != end; ++m)
            keys.push_back((*m)[1].str());
        for (size_t start = 0;;) {
            const size_t comma = last.find(", ", start);
            defaults.push_back(last.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 2;
        }
        ASSERT_EQ(keys.size(), defaults.size()) << line;
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_NE(nullptr, skin::BuiltInText(keys[i])) << keys[i];
            EXPECT_EQ(skin::BuiltInText(keys[i]), defaults[i]) << keys[i];
            seen.insert(keys[i]);
        }
    }
    EXPECT_EQ(skin::TextKeys().size(), seen.size());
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
