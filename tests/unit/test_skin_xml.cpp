#include <gtest/gtest.h>

#include "tools/portable/SkinXml.h"

namespace {

using skin::ParseSkinXml;

std::string Entries(const skin::XmlDocument& doc) {
    std::string out;
    for (const auto& e : doc.entries) out += e.name + "=" + e.text + ";";
    return out;
}

struct ReadCase {
    const char* what;
    const char* xml;
    const char* entries;  // name=text; for each child of the root, in order
};

TEST(SkinXml, ReadsTheRootsChildrenAsTheLauncherDoes) {
    const ReadCase cases[] = {
        {"plain keys", "<c><a>1</a><b>two</b></c>", "a=1;b=two;"},
        {"declaration, doctype and outer comments give nothing",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE c [<!ELEMENT c ANY>]>\n"
         "<!-- x --><c><a>1</a></c><!-- after -->",
         "a=1;"},
        {"attributes are ignored", "<c><a x=\"9\" y='8'>v</a><b z=\"1\"/></c>", "a=v;b=;"},
        {"nested text is joined", "<c><a>one<i>two</i>three</a></c>", "a=onetwothree;"},
        {"ends are trimmed, inner space kept", "<c><a>\n   x  y \t</a></c>", "a=x  y;"},
        {"white space between elements is not content", "<c>\n  <a>1</a>\n\n  <b>2</b>\n</c>",
         "a=1;b=2;"},
        {"entities and character references",
         "<c><a>&lt;&gt;&amp;&quot;&apos;&#65;&#x4e2d;</a></c>", "a=<>&\"'A\xe4\xb8\xad;"},
        {"CDATA is text", "<c><a><![CDATA[<b>&amp;]]></a></c>", "a=<b>&amp;;"},
        {"other nodes keep the DOM's names",
         "<c><!-- note --><?pi data?>loose<![CDATA[raw]]><a>1</a></c>",
         "#comment=note;pi=;#text=loose;#cdata-section=raw;a=1;"},
        {"a key given twice stays twice (the last counts later)", "<c><a>1</a><a>2</a></c>",
         "a=1;a=2;"},
        {"names keep their case", "<c><LOGIN_URL>u</LOGIN_URL></c>", "LOGIN_URL=u;"},
        {"an empty root", "<config/>", ""},
        {"byte-order mark", "\xEF\xBB\xBF<c><a>1</a></c>", "a=1;"},
    };
    for (const auto& c : cases) {
        const skin::XmlDocument doc = ParseSkinXml(c.xml);
        EXPECT_TRUE(doc.ok) << c.what << ": " << doc.error;
        EXPECT_EQ(Entries(doc), c.entries) << c.what;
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
        EXPECT_TRUE(doc.entries.empty()) << xml;
        EXPECT_FALSE(doc.error.empty()) << xml;
    }
}

TEST(SkinXml, DeepNestingIsRefusedNotRecursed) {
    std::string xml = "<c>";
    for (int i = 0; i < 5000; ++i) xml += "<a>";
    const skin::XmlDocument doc = ParseSkinXml(xml);
    EXPECT_FALSE(doc.ok);
}

TEST(SkinXml, DeclaredEncoding) {
    EXPECT_EQ(skin::DeclaredEncoding("<?xml version=\"1.0\" encoding=\"GB2312\"?><c/>"), "gb2312");
    EXPECT_EQ(skin::DeclaredEncoding("<?xml version='1.0' encoding='utf-8'?><c/>"), "utf-8");
    EXPECT_EQ(skin::DeclaredEncoding("<?xml version=\"1.0\"?><c/>"), "");
    EXPECT_EQ(skin::DeclaredEncoding("<c/>"), "");
}

}  // namespace
