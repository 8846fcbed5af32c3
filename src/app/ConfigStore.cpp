/*
 * Reads the children of the root element of config.xml into a map of ANSI strings and serves text,
 * integers and file paths from it. Load has to run before the getters, since none of them triggers
 * it; until then they see empty text. The integer and path getters go through Value and hand its
 * result to the functions in values. Load updates m_lastLoad step by step, so a caller can tell a
 * parser that could not be created from a file that was refused.
 */
#include "app/ConfigStore.h"

#include <windows.h>
#include <msxml.h>

#include "app/portable/Values.h"
#include "winlib/Handles.h"
#include "winlib/Text.h"

namespace {

// The DOM document class and its interface.
const CLSID kDomDocumentClass = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomDocumentInterface = {
    0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

std::string ToAnsi(const winlib::Bstr& text) {
    return winlib::ToNarrow(text.Get(), text.Length(), CP_ACP);
}

}  // namespace

// The initialiser runs once even if threads race here, but CoInitialize covers just the thread
// that runs it.
CConfigStore& CConfigStore::Instance() {
    // Created on first use and never destroyed: it lives as long as the process.
    static CConfigStore* store = [] {
        auto* created = new CConfigStore();
        ::CoInitialize(nullptr);
        return created;
    }();
    return *store;
}

void CConfigStore::Load() {
    using winlib::ComPtr;
    // The old outcome is cleared first, so an early return cannot report stale facts. m_table is
    // not cleared: a repeated Load merges over it.
    m_lastLoad = LoadResult();
    ComPtr<IXMLDOMDocument> document;
    if (::CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_INPROC_SERVER, kDomDocumentInterface,
                           reinterpret_cast<void**>(document.Put())) != S_OK)
        return;
    m_lastLoad.parserAvailable = true;

    VARIANT name;
    ::VariantInit(&name);
    name.vt = VT_BSTR;
    // The VARIANT owns this string; VariantClear frees it, so that call has to follow load.
    name.bstrVal = ::SysAllocString(L"config.xml");
    VARIANT_BOOL loaded = VARIANT_FALSE;
    HRESULT hr = document->load(name, &loaded);
    ::VariantClear(&name);
    // A refused file can still give a success code (S_FALSE), hence the second test.
    if (FAILED(hr) || loaded != VARIANT_TRUE) {
        ComPtr<IXMLDOMParseError> error;
        if (document->get_parseError(error.Put()) == S_OK && error) {
            winlib::Bstr reason;
            error->get_errorCode(&m_lastLoad.errorCode);
            error->get_reason(reason.Put());
            error->get_line(&m_lastLoad.line);
            error->get_linepos(&m_lastLoad.column);
            m_lastLoad.reason = ToAnsi(reason);
        }
        return;
    }
    m_lastLoad.loaded = true;

    ComPtr<IXMLDOMElement> root;
    if (document->get_documentElement(root.Put()) != S_OK || !root) return;

    ComPtr<IXMLDOMNode> node;
    root->get_firstChild(node.Put());
    while (node) {
        winlib::Bstr key;
        winlib::Bstr text;
        node->get_nodeName(key.Put());
        node->get_text(text.Put());
        // When a name occurs twice, the last node wins.
        m_table[ToAnsi(key)] = ToAnsi(text);
        ComPtr<IXMLDOMNode> next;
        if (node->get_nextSibling(next.Put()) != S_OK) break;
        node = next;
    }
}

// The reference points into the map: adding other keys leaves it valid, Reset does not.
const std::string& CConfigStore::Value(const std::string& key) {
    return m_table[key];
}

int CConfigStore::IntValue(const std::string& key) {
    return values::ToInt(Value(key));
}

std::string CConfigStore::ImagePath(const std::string& key) {
    return values::ImagePath(Value(key));
}

std::string CConfigStore::LoginBackgroundPath() {
    char modulePath[260] = {};
    DWORD length = ::GetModuleFileNameA(nullptr, modulePath, sizeof(modulePath));
    // On truncation the call returns the buffer size, 260; the length is held to the 259
    // characters before the terminator.
    if (length >= sizeof(modulePath)) length = sizeof(modulePath) - 1;
    return values::LoginBackgroundPath(std::string(modulePath, length), Value("login_bg"),
                                       winlib::IsAnsiLeadByte);
}

std::wstring CConfigStore::LoginBackgroundPathW() {
    // A path may be longer than MAX_PATH: the buffer grows until the whole path fits.
    std::wstring modulePath(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(modulePath.size());
        const DWORD length = ::GetModuleFileNameW(nullptr, &modulePath[0], size);
        if (length == 0) return std::wstring();
        // A length equal to the size means the path was cut.
        if (length < size) {
            modulePath.resize(length);
            break;
        }
        // Doubling from 260 ends at 33280; a path that does not fit there gives an empty result.
        if (size >= 32768) return std::wstring();
        modulePath.resize(size * 2);
    }
    // The file name is configuration text, in the ANSI code page.
    return values::LoginBackgroundPath(modulePath, winlib::ToWide(Value("login_bg"), CP_ACP));
}
