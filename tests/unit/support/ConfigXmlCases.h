// Documents that the launcher's own reader of config.xml and the skin checker's reader must
// read alike: the children of the root as the launcher's XML parser gives them.
#pragma once

#include <string>
#include <vector>

namespace testxml {

struct ReadCase {
    const char* what;
    std::string xml;
    const char* nodes;  // name=text; for each child of the root, in order
};

inline std::vector<ReadCase> CasesBothReadersRead() {
    return {
        {"plain keys", "<c><a>1</a><b>two</b></c>", "a=1;b=two;"},
        {"declaration, document type and outer comments give nothing",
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
        {"a key given twice stays twice (the last counts later)", "<c><a>1</a><a>2</a></c>",
         "a=1;a=2;"},
        {"names keep their case", "<c><LOGIN_URL>u</LOGIN_URL></c>", "LOGIN_URL=u;"},
        {"an empty root", "<config/>", ""},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF<c><a>1</a></c>", "a=1;"},
    };
}

}  // namespace testxml
