// The Linux skin checker's reading of config.xml: libxml2's verdict on well-formedness and its
// decoding, with the launcher's rules on top.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ConfigXmlCases.h"
#include "app/portable/ConfigKeys.h"
#include "tools/skincheck/SkinCheck.h"
#include "tools/skincheck/ConfigReader.h"

namespace {

using skin::ReadConfigXml;

// Joins the nodes as "name=text;" in document order, so one comparison covers their names,
// contents, number and order.
std::string Nodes(const skin::ConfigDocument& doc) {
    std::string out;
    for (const auto& node : doc.nodes) out += node.name + "=" + node.text + ";";
    return out;
}

TEST(SkinConfigXml, ReadsTheRootsChildrenAsTheLauncherDoes) {
    // The shared cases hold for this reader and for ParseSkinXml alike. The ones added below are
    // expected of this reader only, such as the declared GBK encoding or a processing instruction
    // that keeps its data.
    std::vector<testxml::ReadCase> cases = testxml::CasesBothReadersRead();
    const testxml::ReadCase own[] = {
        {"a comment inside a value adds nothing", "<c><a>3<!-- x -->0</a></c>", "a=30;"},
        {"an internal entity of the document type is expanded",
         "<!DOCTYPE c [<!ENTITY host \"http://h\">]><c><a>&host;/x</a></c>", "a=http://h/x;"},
        {"other nodes keep the DOM's names, which no key has",
         "<c><!-- note --><?pi data?>loose<![CDATA[raw]]><a>1</a></c>",
         "#comment=note;pi=data;#text=loose;#cdata-section=raw;a=1;"},
        {"UTF-16 with its byte-order mark",
         std::string("\xFF\xFE<\0c\0>\0\x1F\x66<\0/\0c\0>\0", 18), "#text=\xe6\x98\x9f;"},
        {"GBK as declared", "<?xml version=\"1.0\" encoding=\"GBK\"?><c><a>\xd0\xc7</a></c>",
         "a=\xe6\x98\x9f;"},
        {"the GB2312 label too (Windows reads it; Wine's parser does not)",
         "<?xml version=\"1.0\" encoding=\"GB2312\"?><c><a>\xd0\xc7</a></c>", "a=\xe6\x98\x9f;"},
    };
    // Appending to the shared list puts both sets through the same loop and the same two checks.
    cases.insert(cases.end(), std::begin(own), std::end(own));
    for (const auto& c : cases) {
        const skin::ConfigDocument doc = ReadConfigXml(c.xml);
        EXPECT_TRUE(doc.ok) << c.what << ": " << doc.error;
        EXPECT_EQ(Nodes(doc), c.nodes) << c.what;
    }
}

TEST(SkinConfigXml, RefusesWhatTheParserRefuses) {
    const char* const bad[] = {
        "",
        "just text",
        "\n<?xml version=\"1.0\"?><c><a>1</a></c>",  // white space before the declaration
        " <?xml version=\"1.0\"?><c/>",
        "<c><!-- a -- b --><a>1</a></c>",  // "--" inside a comment
        "<c><a>1</b></c>",
        "<c><a>1</a>",
        "<c></c><d></d>",
        "<c></c>text",
        "<c><a>&nbsp;</a></c>",
        "<c><a>& </a></c>",
        "<c><a>&#0;</a></c>",
        "<c><a>&#x110000;</a></c>",
        "<c><a x=\"1\" x=\"2\">v</a></c>",
        "<c><a x=\"<\">v</a></c>",
        "<c><a x=1>v</a></c>",
        "<c><!-- open </c>",
        "<c><![CDATA[ open </c>",
        "<c><1a>v</1a></c>",
        "<c><a>\xff</a></c>",  // not UTF-8, and no other encoding declared
    };
    // A refusal has three parts: ok is false, no nodes remain from what was read before the error,
    // and a reason is given. A caller therefore never sees half a document.
    for (const char* xml : bad) {
        const skin::ConfigDocument doc = ReadConfigXml(xml);
        EXPECT_FALSE(doc.ok) << xml;
        EXPECT_TRUE(doc.nodes.empty()) << xml;
        EXPECT_FALSE(doc.error.empty()) << xml;
    }
    const skin::ConfigDocument comment = ReadConfigXml("<c>\n<a>1</a>\n<!-- a -- b -->\n</c>");
    EXPECT_EQ(comment.errorLine, 3) << "the reason names the line";
}

// KeyEntries drops the comment and the loose text and keeps both elements named a, since finding
// duplicates is left to CheckSkin.
TEST(SkinConfigXml, KeyEntriesAreTheElementsWithTheirLines) {
    const skin::ConfigDocument doc =
        ReadConfigXml("<c>\n<a>1</a><!-- c -->\n\n<b>\n2</b>text<a>3</a></c>");
    const std::vector<skin::Entry> entries = skin::KeyEntries(doc);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name + entries[0].value + std::to_string(entries[0].line), "a12");
    EXPECT_EQ(entries[1].name + entries[1].value + std::to_string(entries[1].line), "b24");
    EXPECT_EQ(entries[2].name + entries[2].value + std::to_string(entries[2].line), "a35");
}

TEST(SkinConfigXml, NothingIsReadFromOutsideTheFile) {
    const std::string secret = "/tmp/skin_config_xml_outside.txt";
    // The stream is a temporary, destroyed at the end of this statement, so the text is written
    // and the file closed before the parser runs. The file has to exist during the parse, or its
    // absence from the result would prove nothing.
    std::ofstream(secret) << "outside";
    const skin::ConfigDocument doc = ReadConfigXml("<!DOCTYPE c [<!ENTITY e SYSTEM \"file://" +
                                                   secret + "\">]><c><a>[&e;]</a></c>");
    std::remove(secret.c_str());
    // Whether the document is accepted is left open; the rule is only that the content of the
    // other file does not turn up in a node.
    EXPECT_EQ(Nodes(doc).find("outside"), std::string::npos) << Nodes(doc);
}

// Shows that the reader and the checker agree on which value counts. Had the first width of 0 been
// used, nothing of the page would be visible; the last one gives 120 - 20 = 100, and the height 90
// - 20 = 70.
TEST(SkinConfigXml, TheLastOfTwoValuesIsTheOneChecked) {
    const skin::ConfigDocument doc = ReadConfigXml(
        "<c>\n<login_browserctrl_width>0</login_browserctrl_width>\n"
        "<login_browserctrl_width>120</login_browserctrl_width>\n"
        "<login_browserctrl_height>90</login_browserctrl_height></c>");
    skin::LoginPagePlace page;
    // With so few keys there are many other findings, so the loop below picks out the duplicate
    // instead of comparing the whole list. The lines it expects come from the reader through
    // KeyEntries.
    const std::vector<skin::Finding> findings =
        skin::CheckSkin(skin::KeyEntries(doc), skin::CheckEnvironment(), &page);
    EXPECT_EQ(page.visible.width, 100);
    EXPECT_EQ(page.visible.height, 70);
    bool duplicate = false;
    for (const auto& f : findings) {
        if (f.kind != "duplicate") continue;
        duplicate = true;
        EXPECT_EQ(f.key, "login_browserctrl_width");
        EXPECT_NE(f.message.find("line 3 (first on line 2)"), std::string::npos) << f.message;
    }
    EXPECT_TRUE(duplicate);
}

// The sample skins set the launcher's keys in its order: the Chinese one the keys of a
// complete skin, which leave the launcher's own texts built in; the English one every text key
// too, so that no built-in text shows, all of them in plain ASCII.
TEST(SkinConfigXml, TheSampleSkinsSetTheLaunchersKeys) {
    std::vector<std::string> complete;
    for (const skin::KeyInfo& key : skin::KnownKeys()) complete.push_back(key.name);
    std::vector<std::string> english = complete;
    for (const skin::TextKey& text : skin::TextKeys()) english.push_back(text.name);
    const struct {
        const char* folder;
        std::vector<std::string> keys;
        bool ascii;
    } skins[] = {{"skin", complete, false}, {"skin-en", english, true}};
    for (const auto& s : skins) {
        SCOPED_TRACE(s.folder);
        std::ifstream in(std::string(LAUNCHER_SOURCE_DIR "/") + s.folder + "/config.xml",
                         std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const skin::ConfigDocument doc = ReadConfigXml(bytes);
        ASSERT_TRUE(doc.ok) << doc.error;
        std::vector<std::string> names;
        for (const skin::Entry& entry : skin::KeyEntries(doc)) {
            names.push_back(entry.name);
            EXPECT_FALSE(entry.value.empty()) << entry.name;
            if (s.ascii)
                for (unsigned char c : entry.value) EXPECT_LT(c, 0x80) << entry.name;
        }
        EXPECT_EQ(s.keys, names);
    }
}

// The strings are UTF-8, and the question is whether the named code page has the characters: 936
// has the Chinese ones but not the emoji, 1252 has the accented e but not the Chinese. A number
// that names no code page must be noticed through Known.
TEST(SkinCodePage, TellsWhatThePlayersCodePageCanShow) {
    const skin::CodePage chinese("936"), western("1252"), none("99999");
    EXPECT_TRUE(chinese.Known());
    EXPECT_TRUE(chinese.Represents("\xe6\x98\x9f\xe5\x9f\x9f abc"));  // 星域 abc
    EXPECT_FALSE(chinese.Represents("\xf0\x9f\x98\x80"));             // an emoji
    EXPECT_TRUE(western.Represents("caf\xc3\xa9"));
    EXPECT_FALSE(western.Represents("\xe6\x98\x9f"));
    EXPECT_FALSE(none.Known());
}

}  // namespace
