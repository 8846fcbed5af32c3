#include "app/portable/SkinXml.h"
#include "app/portable/ConfigKeys.h"

#include <cctype>
#include <cstring>

namespace skin {

namespace {

// Deeper nesting than this is refused rather than walked: no skin needs it.
const size_t kMaxDepth = 1000;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || std::isdigit(c) || c == '-' || c == '.';
}

void AppendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool AllSpace(const std::string& text) {
    for (char c : text)
        if (!IsSpace(c)) return false;
    return true;
}

class Parser {
  public:
    explicit Parser(const std::string& text) : m_text(text) {}

    XmlDocument Run() {
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) m_pos = 3;
        if (!Prolog() || !Root() || !Epilogue()) {
            m_doc.ok = false;
            m_doc.entries.clear();
            return m_doc;
        }
        m_doc.ok = true;
        return m_doc;
    }

  private:
    bool Fail(const char* why) {
        if (m_doc.error.empty()) {
            m_doc.error = why;
            m_doc.errorLine = Line(m_pos);
        }
        return false;
    }

    // Entries come in document order, so counting goes on from the last position asked.
    int Line(size_t pos) {
        if (pos < m_linePos) {
            m_linePos = 0;
            m_line = 1;
        }
        for (; m_linePos < pos && m_linePos < m_text.size(); ++m_linePos)
            if (m_text[m_linePos] == '\n') ++m_line;
        return m_line;
    }

    bool At(const char* literal) const {
        return m_text.compare(m_pos, strlen(literal), literal) == 0;
    }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    void SkipSpace() {
        while (!AtEnd() && IsSpace(m_text[m_pos])) ++m_pos;
    }

    bool Name(std::string& name) {
        if (AtEnd() || !IsNameStart(static_cast<unsigned char>(m_text[m_pos])))
            return Fail("a name was expected");
        size_t begin = m_pos;
        while (!AtEnd() && IsNameChar(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
        name = m_text.substr(begin, m_pos - begin);
        return true;
    }

    // Skips past the terminator; false when the document ends first.
    bool SkipPast(const char* terminator, const char* why) {
        size_t found = m_text.find(terminator, m_pos);
        if (found == std::string::npos) return Fail(why);
        m_pos = found + strlen(terminator);
        return true;
    }

    // At "&": decodes one reference into out.
    bool Reference(std::string& out) {
        size_t end = m_text.find(';', m_pos);
        if (end == std::string::npos || end - m_pos > 12)
            return Fail("an '&' that starts no reference");
        std::string name = m_text.substr(m_pos + 1, end - m_pos - 1);
        m_pos = end + 1;
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            if (digits.empty()) return Fail("an empty character reference");
            unsigned long code = 0;
            for (char c : digits) {
                const int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                  : hex && std::isxdigit(static_cast<unsigned char>(c))
                                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                      : -1;
                if (value < 0) return Fail("a bad character reference");
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(value);
                if (code > 0x10FFFF) return Fail("a character reference out of range");
            }
            if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
                return Fail("a character reference to a character XML does not allow");
            AppendUtf8(out, code);
        } else {
            return Fail("an entity that is not defined");
        }
        return true;
    }

    // Comments, processing instructions and white space outside the root element.
    bool Misc(bool allowDoctype) {
        for (;;) {
            SkipSpace();
            if (At("<!--")) {
                if (!SkipPast("-->", "a comment that is not closed")) return false;
            } else if (At("<?")) {
                if (!SkipPast("?>", "a processing instruction that is not closed")) return false;
            } else if (allowDoctype && At("<!DOCTYPE")) {
                if (!Doctype()) return false;
            } else {
                return true;
            }
        }
    }

    bool Doctype() {
        int brackets = 0;
        for (; !AtEnd(); ++m_pos) {
            char c = m_text[m_pos];
            if (c == '[')
                ++brackets;
            else if (c == ']')
                --brackets;
            else if (c == '>' && brackets <= 0) {
                ++m_pos;
                return true;
            }
        }
        return Fail("a document type declaration that is not closed");
    }

    bool Prolog() {
        if (At("<?xml") && m_pos + 5 < m_text.size() && IsSpace(m_text[m_pos + 5])) {
            if (!SkipPast("?>", "an XML declaration that is not closed")) return false;
        }
        return Misc(true);
    }

    bool Epilogue() {
        if (!Misc(false)) return false;
        if (!AtEnd()) return Fail("content after the root element");
        return true;
    }

    // At "<" of a start tag: reads the name and attributes. selfClosed tells "/>".
    bool StartTag(std::string& name, bool& selfClosed) {
        ++m_pos;
        if (!Name(name)) return false;
        std::vector<std::string> seen;
        for (;;) {
            const size_t before = m_pos;
            SkipSpace();
            if (AtEnd()) return Fail("a start tag that is not closed");
            if (At("/>")) {
                m_pos += 2;
                selfClosed = true;
                return true;
            }
            if (m_text[m_pos] == '>') {
                ++m_pos;
                selfClosed = false;
                return true;
            }
            if (before == m_pos) return Fail("attributes must be separated by white space");
            std::string attribute;
            if (!Name(attribute)) return false;
            for (const std::string& other : seen)
                if (other == attribute) return Fail("an attribute given twice");
            seen.push_back(attribute);
            SkipSpace();
            if (AtEnd() || m_text[m_pos] != '=') return Fail("an attribute without '='");
            ++m_pos;
            SkipSpace();
            if (AtEnd() || (m_text[m_pos] != '"' && m_text[m_pos] != '\''))
                return Fail("an attribute value without quotes");
            const char quote = m_text[m_pos++];
            std::string ignored;
            for (;;) {
                if (AtEnd()) return Fail("an attribute value that is not closed");
                const char c = m_text[m_pos];
                if (c == quote) {
                    ++m_pos;
                    break;
                }
                if (c == '<') return Fail("'<' inside an attribute value");
                if (c == '&') {
                    if (!Reference(ignored)) return false;
                } else {
                    ++m_pos;
                }
            }
        }
    }

    bool EndTag(const std::string& expected) {
        m_pos += 2;
        std::string name;
        if (!Name(name)) return false;
        SkipSpace();
        if (AtEnd() || m_text[m_pos] != '>') return Fail("an end tag that is not closed");
        ++m_pos;
        if (name != expected) return Fail("an end tag that does not match its start tag");
        return true;
    }

    void AddEntry(const std::string& name, const std::string& text, bool isElement, size_t at) {
        XmlEntry entry;
        entry.name = name;
        entry.text = text;
        entry.isElement = isElement;
        entry.line = Line(at);
        m_doc.entries.push_back(std::move(entry));
    }

    bool Root() {
        if (AtEnd() || m_text[m_pos] != '<') return Fail("no root element");
        std::string rootName;
        bool selfClosed = false;
        if (!StartTag(rootName, selfClosed)) return false;
        if (selfClosed) return true;

        // Open elements below the root; the entry being filled is the outermost of them.
        std::vector<std::string> open;
        std::string entryText, looseText;
        for (;;) {
            if (AtEnd()) return Fail("the root element is not closed");
            const size_t start = m_pos;
            const char c = m_text[m_pos];
            std::string& text = open.empty() ? looseText : entryText;
            if (c == '&') {
                if (!Reference(text)) return false;
            } else if (c != '<') {
                text += c;
                ++m_pos;
            } else if (At("<!--")) {
                if (!SkipPast("-->", "a comment that is not closed")) return false;
                if (open.empty()) {
                    FlushLoose(looseText, start);
                    AddEntry("#comment", Trim(m_text.substr(start + 4, m_pos - start - 7)), false,
                             start);
                }
            } else if (At("<![CDATA[")) {
                const size_t body = m_pos + 9;
                if (!SkipPast("]]>", "a CDATA section that is not closed")) return false;
                const std::string data = m_text.substr(body, m_pos - 3 - body);
                if (open.empty()) {
                    FlushLoose(looseText, start);
                    AddEntry("#cdata-section", data, false, start);
                } else {
                    entryText += data;
                }
            } else if (At("<?")) {
                m_pos += 2;
                std::string target;
                if (!Name(target)) return false;
                if (!SkipPast("?>", "a processing instruction that is not closed")) return false;
                if (open.empty()) {
                    FlushLoose(looseText, start);
                    AddEntry(target, "", false, start);
                }
            } else if (At("</")) {
                if (open.empty()) {
                    if (!EndTag(rootName)) return false;
                    FlushLoose(looseText, start);
                    return true;
                }
                if (!EndTag(open.back())) return false;
                open.pop_back();
                if (open.empty()) {
                    m_doc.entries.back().text = Trim(entryText);
                }
            } else if (At("<!")) {
                return Fail("markup that is not allowed inside an element");
            } else {
                std::string name;
                if (!StartTag(name, selfClosed)) return false;
                if (open.empty()) {
                    FlushLoose(looseText, start);
                    AddEntry(name, "", true, start);
                    entryText.clear();
                }
                if (!selfClosed) {
                    if (open.size() >= kMaxDepth) return Fail("elements nested too deeply");
                    open.push_back(name);
                }
            }
        }
    }

    // Character data directly inside the root becomes a "#text" node unless it is only the
    // white space between elements.
    void FlushLoose(std::string& loose, size_t at) {
        if (!AllSpace(loose)) AddEntry("#text", Trim(loose), false, at);
        loose.clear();
    }

    const std::string& m_text;
    size_t m_pos = 0;
    size_t m_linePos = 0;
    int m_line = 1;
    XmlDocument m_doc;
};

}  // namespace

XmlDocument ParseSkinXml(const std::string& utf8) {
    return Parser(utf8).Run();
}

std::string DeclaredEncoding(const std::string& bytes) {
    size_t pos = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (bytes.compare(pos, 5, "<?xml") != 0) return std::string();
    const size_t end = bytes.find("?>", pos);
    if (end == std::string::npos) return std::string();
    const std::string declaration = bytes.substr(pos, end - pos);
    size_t at = declaration.find("encoding");
    if (at == std::string::npos) return std::string();
    at = declaration.find_first_of("\"'", at);
    if (at == std::string::npos) return std::string();
    const size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string::npos) return std::string();
    return Lower(declaration.substr(at + 1, close - at - 1));
}

}  // namespace skin
