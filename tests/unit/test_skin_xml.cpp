#include <gtest/gtest.h>

#include <vector>

#include "support/ConfigXmlCases.h"
#include "app/portable/SkinXml.h"

namespace {

using skin::ParseSkinXml;

// Gives the same "name=text;" form that the shared cases use for their expected nodes.
std::string Entries(const skin::XmlDocument& doc) {
    std::string out;
    for (const auto& e : doc.entries) out += e.name + "=" + e.text + ";";
    return out;
}

TEST(SkinXml, ReadsTheRootsChildrenAsTheLauncherDoes) {
    std::vector<testxml::ReadCase> cases = testxml::CasesBothReadersRead();
    // This reader keeps the name of a processing instruction but leaves its text empty, so the
    // case cannot be in the shared list: the libxml2 reader returns the data.
    cases.push_back({"other nodes keep the DOM's names",
                     "<c><!-- note --><?pi data?>loose<![CDATA[raw]]><a>1</a></c>",
                     "#comment=note;pi=;#text=loose;#cdata-section=raw;a=1;"});
    for (const auto& c : cases) {
        const skin::XmlDocument doc = ParseSkinXml(c.xml);
        EXPECT_TRUE(doc.ok) << c.what << ": " << doc.error;
        EXPECT_EQ(Entries(doc), c.nodes) << c.what;
    }
}

TEST(SkinXml, EntriesKnowTheirLine) {
    const skin::XmlDocument doc = ParseSkinXml("<c>\n<a>1</a>\n\n<b>\n2</b></c>");
    ASSERT_EQ(doc.entries.size(), 2u);
    EXPECT_EQ(doc.entries[0].line, 2);
    EXPECT_EQ(doc.entries[1].line, 4);
}

TEST(SkinXml, RefusesWhatTheSystemParserRefuses) {
    const char* const bad[] = {
        "",
        "just text",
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
        "<c><a x=\"1\"y=\"2\">v</a></c>",
        "<c><!-- open </c>",
        "<c><![CDATA[ open </c>",
        "<c><1a>v</1a></c>",
        "<c><a>v</a ></c",
    };
    for (const char* xml : bad) {
        const skin::XmlDocument doc = ParseSkinXml(xml);
        EXPECT_FALSE(doc.ok) << xml;
        // In several of these documents a complete element comes before the error, so the entries
        // gathered so far have to be discarded.
        EXPECT_TRUE(doc.entries.empty()) << xml;
        EXPECT_FALSE(doc.error.empty()) << xml;
    }
}

TEST(SkinXml, DeepNestingIsRefusedNotRecursed) {
    std::string xml = "<c>";
    // With 5000 open elements, a parser that called itself for each level would use up a good deal
    // of stack. The call has to return normally with ok false.
    for (int i = 0; i < 5000; ++i) xml += "<a>";
    const skin::XmlDocument doc = ParseSkinXml(xml);
    EXPECT_FALSE(doc.ok);
}

// The name comes back in lower case, so callers can compare it directly, and either kind of quote
// is accepted. An empty string means that no encoding was declared, with or without an XML
// declaration.
TEST(SkinXml, DeclaredEncoding) {
    EXPECT_EQ(skin::DeclaredEncoding("<?xml version=\"1.0\" encoding=\"GB2312\"?><c/>"), "gb2312");
    EXPECT_EQ(skin::DeclaredEncoding("<?xml version='1.0' encoding='utf-8'?><c/>"), "utf-8");
    EXPECT_EQ(skin::DeclaredEncoding("<?xml version=\"1.0\"?><c/>"), "");
    EXPECT_EQ(skin::DeclaredEncoding("<c/>"), "");
}

}  // namespace
