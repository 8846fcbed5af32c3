#pragma once
// A small reader of config.xml that yields what the launcher takes from it: every child
// node of the root element, in document order, with its name and its joined text. The
// launcher's log asks it where a refused file goes wrong when the system's parser does not
// say (Wine's gives no line).
#include <string>
#include <vector>

namespace skin {

struct XmlEntry {
    std::string name;  // element name; "#comment", "#text", "#cdata-section" or a PI target
    std::string text;  // text of the node and all its descendants, joined, ends trimmed
    bool isElement = false;
    int line = 0;  // where the node starts, for messages
};

struct XmlDocument {
    bool ok = false;
    std::string error;  // why the document is not well formed (when !ok)
    int errorLine = 0;
    std::vector<XmlEntry> entries;
};

// Parses UTF-8 text (a leading byte-order mark is skipped). Entities and character
// references are decoded to UTF-8. The text of white space between elements is not
// content, as with the system parser's default settings.
XmlDocument ParseSkinXml(const std::string& utf8);

// The encoding named in the XML declaration, lower-cased; empty when there is none.
std::string DeclaredEncoding(const std::string& bytes);

}  // namespace skin
