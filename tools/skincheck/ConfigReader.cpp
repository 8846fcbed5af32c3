/*
 * Turns the bytes of a configuration file into a flat list of the root's children, and tells
 * whether text fits a given code page. ReadConfigXml parses with libxml2, walks one level below
 * the root and copies name, trimmed text and line into its own structures, so nothing in the
 * result points into the parser's tree. KeyEntries then narrows that list to elements. CodePage is
 * independent of both and asks iconv; a caller checks Known after constructing it, because an
 * unknown page makes Represents answer false for any text.
 */
#include "tools/skincheck/ConfigReader.h"

#include <errno.h>
#include <iconv.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace skin {

namespace {

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Works on the half-open range from begin to end: " a b " has size 5, begin stops at 1 and end at
// 4, giving "a b". Text of nothing but white space leaves begin equal to end and yields an empty
// string.
std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsXmlSpace(text[begin])) ++begin;
    while (end > begin && IsXmlSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string Utf8(const xmlChar* text) {
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// The joined text of a node and its descendants, entities expanded, comments and processing
// instructions inside it left out.
std::string Content(xmlNodePtr node) {
    // xmlNodeGetContent returns a copy the caller must free. xmlFree is a function pointer
    // variable in libxml2, so a small lambda wraps it as the deleter.
    std::unique_ptr<xmlChar, void (*)(void*)> text(xmlNodeGetContent(node),
                                                   [](void* p) { xmlFree(p); });
    return Utf8(text.get());
}

// The name the system's DOM gives a node.
std::string DomName(xmlNodePtr node) {
    switch (node->type) {
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        default:
            return Utf8(node->name);
    }
}

// Copies the message, since the error record belongs to the parser context and goes away with it.
// libxml2 ends its messages with a line break, which would split the caller's one-line report.
std::string Reason(const xmlError* error) {
    if (!error || !error->message) return "not well-formed";
    std::string text = error->message;
    while (!text.empty() && IsXmlSpace(text.back())) text.pop_back();
    return text;
}

using Context = std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)>;
using Document = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

}  // namespace

ConfigDocument ReadConfigXml(const std::string& bytes) {
    ConfigDocument result;
    Context context(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!context) {
        result.error = "out of memory";
        return result;
    }
    // Errors are collected, not printed; nothing is loaded from outside the bytes (no
    // substitution option, so external entities stay unread).
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
    Document document(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                                        "config.xml", nullptr, options),
                      xmlFreeDoc);
    if (!document || !context->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(context.get());
        result.error = Reason(error);
        result.errorLine = error ? error->line : 0;
        return result;
    }
    result.ok = true;
    xmlNodePtr root = xmlDocGetRootElement(document.get());
    // A document without a root is still ok, with no nodes.
    if (!root) return result;
    for (xmlNodePtr node = root->children; node; node = node->next) {
        ConfigNode entry;
        entry.name = DomName(node);
        const std::string text = Content(node);
        // White space between elements is not content under the parser's default settings.
        if (node->type == XML_TEXT_NODE && Trim(text).empty()) continue;
        entry.text = Trim(text);
        entry.isElement = node->type == XML_ELEMENT_NODE;
        entry.line = static_cast<int>(xmlGetLineNo(node));
        result.nodes.push_back(std::move(entry));
    }
    return result;
}

std::vector<Entry> KeyEntries(const ConfigDocument& document) {
    std::vector<Entry> entries;
    for (const ConfigNode& node : document.nodes)
        if (node.isElement) entries.push_back({node.name, node.text, node.line});
    return entries;
}

CodePage::CodePage(const std::string& number) : m_name("CP" + number) {
    // iconv_open takes the target first, so "936" asks for UTF-8 to CP936. The descriptor is
    // closed at once, because it carries conversion state and Represents opens its own.
    iconv_t cd = iconv_open(m_name.c_str(), "UTF-8");
    m_known = cd != reinterpret_cast<iconv_t>(-1);
    if (m_known) iconv_close(cd);
}

bool CodePage::Represents(const std::string& utf8) const {
    iconv_t cd = iconv_open(m_name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* source = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    char buffer[1024];
    bool ok = true;
    while (left > 0) {
        char* target = buffer;
        size_t room = sizeof(buffer);
        // E2BIG means the buffer is full, not that a character failed. iconv has already moved
        // source and left forward, so the next turn goes on from there and overwrites the output,
        // which nobody needs. 3000 ASCII characters into a single-byte page take three turns:
        // 1024, 1024 and 952.
        if (iconv(cd, &source, &left, &target, &room) == static_cast<size_t>(-1) &&
            errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace skin
