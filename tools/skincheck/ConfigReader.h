#pragma once
// config.xml read on Linux the way the launcher reads it on Windows. libxml2 decides what is
// well-formed and decodes the text (the declared encoding, a byte-order mark, entities); on top
// of it come the launcher's own rules: every child node of the root, in document order, under
// the name the system's DOM gives it, with its text and its descendants' joined.
#include <string>
#include <vector>

#include "tools/skincheck/SkinCheck.h"

namespace skin {

struct ConfigNode {
    // An element's name; for other nodes the DOM's fixed names ("#comment", "#text",
    // "#cdata-section") or a processing instruction's target, none of which is a key.
    std::string name;
    std::string text;  // UTF-8; the text of the node and its descendants, ends trimmed
    bool isElement = false;
    int line = 0;
};

struct ConfigDocument {
    bool ok = false;
    std::string error;  // the parser's reason when the document is refused
    int errorLine = 0;
    std::vector<ConfigNode> nodes;  // the root's children; white space between them is not content
};

// Parses the bytes of a config.xml file. Nothing is fetched from outside the bytes: no
// network, no external entity, no external document type.
ConfigDocument ReadConfigXml(const std::string& bytes);

// What the launcher's table gets that can match a key: the elements, in document order
// (a later one of the same name replaces an earlier one there).
std::vector<Entry> KeyEntries(const ConfigDocument& document);

// The ANSI code page of the players' systems, through iconv.
class CodePage {
  public:
    explicit CodePage(const std::string& number);  // "936", "1252", ...
    bool Known() const { return m_known; }
    // True when every character of the UTF-8 text has a place in the code page.
    bool Represents(const std::string& utf8) const;

  private:
    std::string m_name;
    bool m_known = false;
};

}  // namespace skin
