/*
 * Reads config.xml into two tables under the same keys, one of ANSI text and one of UTF-16 text,
 * and answers lookups from them. Loading runs in stages: create the XML parser, read the whole
 * file into memory, hand the bytes over as a COM array, then walk the root's direct children. Each
 * stage records its outcome in m_lastLoad before the next begins, so an early return leaves an
 * account of how far it got. Instance must come first on the loading thread, because it
 * initialises the COM that Load needs.
 */
#include "app/ConfigStore.h"

#include <windows.h>
#include <msxml.h>

#include <cstring>

#include "app/portable/ConfigFile.h"
#include "app/portable/ConfigKeys.h"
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

using FileState = CConfigStore::FileState;

// The outcome of one attempt. Bytes are kept only with the state Read, and error stays 0 unless a
// Windows call failed.
struct FileBytes {
    FileState state = FileState::Missing;
    DWORD error = 0;
    uint64_t size = 0;
    std::string bytes;
};

// Sorts an error by what the caller does next: only Locked is tried again by ReadConfigFile.
// Anything unlisted, such as access denied, counts as Unreadable and is reported at once.
FileState StateOfError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return FileState::Missing;
        case ERROR_SHARING_VIOLATION:  // opened by another program without sharing
        case ERROR_LOCK_VIOLATION:     // a range of it locked by another program
            return FileState::Locked;
        default:
            return FileState::Unreadable;
    }
}

// One attempt at the whole file. Its size is asked first: a file beyond the limit is never
// read, so that a huge one cannot hold up the start.
FileBytes ReadOnce(const wchar_t* name) {
    FileBytes out;
    // Sharing both reading and writing lets the open succeed beside a program that has the file
    // open for writing, provided that program shares reading.
    winlib::KernelHandle file(::CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.Get(), &size)) {
        // The error is fetched before any other call can overwrite it.
        out.error = ::GetLastError();
        out.state = StateOfError(out.error);
        return out;
    }
    out.size = static_cast<uint64_t>(size.QuadPart);
    // A file of exactly kMaxBytes is still accepted.
    if (out.size > configfile::kMaxBytes) {
        out.state = FileState::TooLarge;
        return out;
    }
    char chunk[65536];
    DWORD read = 0;
    for (;;) {
        if (!::ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr)) {
            out.error = ::GetLastError();
            out.state = StateOfError(out.error);
            out.bytes.clear();
            return out;
        }
        // A successful read of zero bytes is the end of the file.
        if (read == 0) break;
        out.bytes.append(chunk, read);
        // Grown past the limit since its size was asked.
        if (out.bytes.size() > configfile::kMaxBytes) {
            out.size = out.bytes.size();
            out.bytes.clear();
            out.state = FileState::TooLarge;
            return out;
        }
    }
    // The count of bytes really read replaces the size asked earlier, since the file may have
    // changed in between.
    out.size = out.bytes.size();
    out.state = FileState::Read;
    return out;
}

FileBytes ReadConfigFile(const wchar_t* name) {
    FileBytes out = ReadOnce(name);
    // Only the sleeps are counted, not the time the attempts take. With a limit of 1000 and a step
    // of 300, waited runs 0, 300, 600, 900: four sleeps, so five attempts at most.
    for (unsigned waited = 0; out.state == FileState::Locked && waited < configfile::kLockWaitMs;
         waited += configfile::kLockStepMs) {
        ::Sleep(configfile::kLockStepMs);
        out = ReadOnce(name);
    }
    return out;
}

std::wstring FullPath(const wchar_t* name) {
    // The first call returns the room needed including the terminating null, the second the length
    // without it: for C:\a.xml, 9 and then 8. A second result not below the room means the path
    // grew in between, for instance by a change of current directory, and the bare name is used
    // instead.
    const DWORD size = ::GetFullPathNameW(name, 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring path(size, L'\0');
    const DWORD length = ::GetFullPathNameW(name, size, &path[0], nullptr);
    if (length == 0 || length >= size) return name;
    path.resize(length);
    return path;
}

// The bytes as the parser takes them: it honours their byte-order mark and encoding
// declaration as it does a file's.
class ByteArray {
  public:
    explicit ByteArray(const std::string& bytes) {
        ::VariantInit(&m_variant);
        SAFEARRAY* array = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
        if (!array) return;
        void* data = nullptr;
        if (::SafeArrayAccessData(array, &data) == S_OK) {
            if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
            ::SafeArrayUnaccessData(array);
        }
        // The type is set only once an array exists, so Ok tells whether creation succeeded. From
        // here the variant owns the array and VariantClear frees it, which is why copying is
        // forbidden.
        m_variant.vt = VT_ARRAY | VT_UI1;
        m_variant.parray = array;
    }
    ~ByteArray() { ::VariantClear(&m_variant); }
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;
    bool Ok() const { return m_variant.vt != VT_EMPTY; }
    const VARIANT& Get() const { return m_variant; }

  private:
    VARIANT m_variant;
};

}  // namespace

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
    // Only the account of the last load is reset. Keys already in the tables stay until a key of
    // the same name overwrites them.
    m_lastLoad = LoadResult();
    const wchar_t kName[] = L"config.xml";
    m_lastLoad.path = FullPath(kName);
    ComPtr<IXMLDOMDocument> document;
    if (::CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_INPROC_SERVER, kDomDocumentInterface,
                           reinterpret_cast<void**>(document.Put())) != S_OK)
        return;
    m_lastLoad.parserAvailable = true;

    // The file is read here rather than by the parser, so that a file held by another
    // program is waited for and named as such, and one too large is never read.
    FileBytes file = ReadConfigFile(kName);
    m_lastLoad.file = file.state;
    m_lastLoad.systemError = file.error;
    m_lastLoad.size = file.size;
    if (file.state != FileState::Read) return;

    const ByteArray source(file.bytes);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT hr = source.Ok() ? document->load(source.Get(), &loaded) : E_OUTOFMEMORY;
    // Both results are tested because load can return S_FALSE, which FAILED does not catch, when
    // the document was refused.
    if (FAILED(hr) || loaded != VARIANT_TRUE) {
        // Moving the bytes is possible because the array handed to the parser holds its own copy.
        m_lastLoad.refusedBytes = std::move(file.bytes);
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
        const std::string name = ToAnsi(key);
        // When a key occurs twice, the later element wins, in both tables.
        m_table[name] = ToAnsi(text);
        // An empty BSTR may be a null pointer, which assign must not be given.
        m_wide[name].assign(text.Get() ? text.Get() : L"", text.Length());
        ComPtr<IXMLDOMNode> next;
        if (node->get_nextSibling(next.Put()) != S_OK) break;
        node = next;
    }
}

const std::string& CConfigStore::Value(const std::string& key) {
    // The lookup inserts a missing key, so Table also lists keys that were only asked for. The
    // returned reference survives later insertions, but not Reset.
    return m_table[key];
}

std::wstring CConfigStore::WideValue(const std::string& key) {
    // Called even when the wide table has the key, so that the lookup is recorded.
    const std::string& narrow = Value(key);
    const auto wide = m_wide.find(key);
    return wide != m_wide.end() ? wide->second : winlib::ToWide(narrow, CP_ACP);
}

std::wstring CConfigStore::Text(const std::string& key) {
    std::wstring text = WideValue(key);
    if (!text.empty()) return text;
    const char* builtIn = skin::BuiltInText(key);
    return builtIn ? winlib::ToWide(std::string(builtIn), CP_UTF8) : std::wstring();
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
    // A truncated path fills the buffer, and the last byte is given up for the terminator.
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
        // A result equal to the size means truncation, so only a smaller one is complete. The
        // buffer doubles from 260 through 520 and 1040 up to 33280, after which the search ends
        // with an empty path.
        if (length < size) {
            modulePath.resize(length);
            break;
        }
        if (size >= 32768) return std::wstring();
        modulePath.resize(size * 2);
    }
    // The file name is configuration text, in the ANSI code page.
    return values::LoginBackgroundPath(modulePath, winlib::ToWide(Value("login_bg"), CP_ACP));
}
