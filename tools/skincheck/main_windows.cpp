// skincheck.exe: the skin checker on the operator's own Windows system. It reads config.xml with
// the system's XML parser, as the launcher does, checks texts against the system's ANSI code
// page (or --codepage N) and looks at the login background's pixels through GDI+.
// Exit status 0 when the skin is clean, 1 with findings, 2 when config.xml cannot be read or the
// command line is wrong.
#include <windows.h>
#include <msxml.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Version.h"
#include "app/portable/ImageHeader.h"
#include "tools/skincheck/SkinCheck.h"
#include "winlib/Handles.h"
#include "winlib/Text.h"

namespace {

// The class that ReadEntries asks COM to create. The interface identifier below must match the
// pointer type it is stored in, IXMLDOMDocument, because the cast to void** hides a mismatch from
// the compiler.
const CLSID kDomDocumentClass = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomDocumentInterface = {
    0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

const char kUsage[] =
    "usage: skincheck [--json] [--codepage N] [FOLDER | FOLDER\\config.xml]\n"
    "  Checks config.xml and the data folder beside it (default: the current folder).\n"
    "  --codepage N  the ANSI code page of the players' systems (default: this system's)\n"
    "  --json        print the findings as JSON\n"
    "  --version     print the version of the launcher this checker belongs to\n"
    "  Exit status: 0 clean, 1 findings, 2 config.xml cannot be read or a bad option.\n";

using winlib::ToWide;

std::string Utf8(const wchar_t* text, size_t length) {
    return winlib::ToNarrow(text, length, CP_UTF8);
}

std::string Utf8(const winlib::Bstr& text) {
    return Utf8(text.Get(), text.Length());
}

bool IsDirectory(const std::wstring& path) {
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out before the bit is tested. Otherwise a missing path would pass for a folder.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The root's child elements, in document order, as the launcher takes them; false with the
// parser's reason when the document does not load.
bool ReadEntries(const std::wstring& file, std::vector<skin::Entry>& entries, std::string& why) {
    using winlib::ComPtr;
    ComPtr<IXMLDOMDocument> document;
    if (::CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_INPROC_SERVER, kDomDocumentInterface,
                           reinterpret_cast<void**>(document.Put())) != S_OK) {
        why = "the system's XML parser is not available";
        return false;
    }
    VARIANT name;
    ::VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = ::SysAllocString(file.c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT hr = document->load(name, &loaded);
    ::VariantClear(&name);
    if (FAILED(hr) || loaded != VARIANT_TRUE) {
        why = "cannot be read or is not well-formed XML";
        ComPtr<IXMLDOMParseError> error;
        winlib::Bstr reason;
        long line = 0;
        if (document->get_parseError(error.Put()) == S_OK && error &&
            error->get_reason(reason.Put()) == S_OK && reason.Length()) {
            error->get_line(&line);
            std::string text = Utf8(reason);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // Some parsers report no line; "line 0" would only mislead.
            why +=
                line > 0 ? " (line " + std::to_string(line) + ": " + text + ")" : " (" + text + ")";
        }
        why += "; the launcher would tell the player so and end";
        return false;
    }
    ComPtr<IXMLDOMElement> root;
    if (document->get_documentElement(root.Put()) != S_OK || !root) return true;
    ComPtr<IXMLDOMNode> node;
    root->get_firstChild(node.Put());
    while (node) {
        DOMNodeType type = NODE_INVALID;
        node->get_nodeType(&type);
        if (type == NODE_ELEMENT) {
            winlib::Bstr key, text;
            node->get_nodeName(key.Put());
            node->get_text(text.Put());
            entries.push_back({Utf8(key), Utf8(text), 0});
        }
        ComPtr<IXMLDOMNode> next;
        if (node->get_nextSibling(next.Put()) != S_OK) break;
        node = next;
    }
    return true;
}

// Starts GDI+ for the run and shuts it down at the end.
class GdiPlus {
  public:
    GdiPlus() {
        Gdiplus::GdiplusStartupInput input;
        m_ok = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiPlus() {
        // Shutdown must pair with a successful startup, as the token means nothing otherwise.
        if (m_ok) Gdiplus::GdiplusShutdown(m_token);
    }
    // A copy would shut GDI+ down a second time with the same token.
    GdiPlus(const GdiPlus&) = delete;
    GdiPlus& operator=(const GdiPlus&) = delete;
    bool Ok() const { return m_ok; }

  private:
    ULONG_PTR m_token = 0;
    bool m_ok = false;
};

class Probe {
  public:
    Probe(std::wstring dataFolder, bool gdiPlus)
        : m_data(std::move(dataFolder)), m_gdiPlus(gdiPlus) {}

    skin::ImageProbe operator()(const std::string& name) const {
        skin::ImageProbe probe;
        if (name.empty()) return probe;
        const std::wstring path = m_data + L"\\" + ToWide(name, CP_UTF8);
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return probe;
        std::string bytes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || !ReadFile(path, bytes)) {
            probe.state = skin::ImageProbe::State::Unreadable;
            return probe;
        }
        probe.state = skin::ImageProbe::State::Found;
        probe.header = skin::ReadImageHeader(bytes);
        probe.extent = skin::ReadImageExtent(bytes);
        // The launcher would not decode a refused image; neither does the checker.
        if (probe.header.valid && skin::Refusal(probe.extent).empty() &&
            probe.header.transparency == skin::Transparency::Unknown && m_gdiPlus)
            ScanAlpha(path, probe);
        return probe;
    }

  private:
    static bool ReadFile(const std::wstring& path, std::string& out) {
        winlib::KernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file) return false;
        char buffer[65536];
        DWORD read = 0;
        // The leading colons reach the system function; without them the name would mean this
        // member. A read of zero bytes marks the end of the file.
        while (::ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
            out.append(buffer, read);
        return true;
    }

    // The pixels as the launcher's image library decodes them; pixels it cannot decode make
    // the image damaged, as the launcher could not load it.
    static void ScanAlpha(const std::wstring& path, skin::ImageProbe& probe) {
        // Shared by the failure paths below. They return before alphaScanned is set, so a damaged
        // image is not also reported as scanned.
        const auto undecodable = [&probe] {
            probe.header.valid = false;
            probe.header.problem = skin::kUndecodablePixels;
        };
        std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromFile(path.c_str()));
        // FromFile can return an object even when the file could not be decoded, so the status has
        // to be asked for as well as the pointer.
        if (!image || image->GetLastStatus() != Gdiplus::Ok) return undecodable();
        const int width = static_cast<int>(image->GetWidth());
        const int height = static_cast<int>(image->GetHeight());
        Gdiplus::Rect all(0, 0, width, height);
        Gdiplus::BitmapData data{};
        // Asking for 32-bit ARGB makes GDI+ convert whatever format the file has, so the loop
        // below handles a single layout.
        if (image->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) !=
            Gdiplus::Ok)
            return undecodable();
        bool found = false;
        for (int y = 0; y < height && !found; ++y) {
            // Rows are reached through Stride and not through the width, since Stride may include
            // padding or be negative for a bottom-up image. With a Stride of 20, row 3 starts 60
            // bytes after Scan0.
            const auto* row = static_cast<const BYTE*>(data.Scan0) + y * data.Stride;
            // A pixel lies in memory as blue, green, red, alpha, so the alpha of pixel 2 is byte
            // 11. Only a value of 0 counts; a half-transparent pixel does not. Both loops stop at
            // the first hit.
            for (int x = 0; x < width && !found; ++x) found = row[x * 4 + 3] == 0;
        }
        // The lock has to be released while the bitmap still exists. There is no return between
        // LockBits and here, so this one call is enough.
        image->UnlockBits(&data);
        probe.alphaScanned = true;
        probe.alphaHasTransparentPixel = found;
    }

    std::wstring m_data;
    bool m_gdiPlus;
};

// The operator's error page: where it is and its first bytes.
class PageReader {
  public:
    explicit PageReader(std::wstring dataFolder) : m_data(std::move(dataFolder)) {}

    skin::PageProbe operator()(const std::string& name) const {
        skin::PageProbe probe;
        const std::wstring path = m_data + L"\\" + ToWide(name, CP_UTF8);
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return probe;
        // Set early so that each return below reports a page that exists but cannot be read. Found
        // replaces it once the read has succeeded.
        probe.state = skin::PageProbe::State::Unreadable;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return probe;
        winlib::KernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file) return probe;
        // ReadFile writes straight into the string, so it needs its full length beforehand.
        // Afterwards it is cut to the bytes received, which for a short page is fewer than
        // kPageHead.
        probe.head.resize(skin::kPageHead);
        DWORD read = 0;
        if (!::ReadFile(file.Get(), &probe.head[0], static_cast<DWORD>(probe.head.size()), &read,
                        nullptr))
            return probe;
        probe.head.resize(read);
        probe.state = skin::PageProbe::State::Found;
        return probe;
    }

  private:
    std::wstring m_data;
};

// Returns exit status 2 for main to pass on. JSON goes to standard output and plain text to
// standard error; an empty file name, used for command-line errors, also drops the colon.
int Fail(bool json, const std::string& file, const std::string& why) {
    if (json) {
        const std::string report = skin::FormatJsonError(file, why);
        std::fwrite(report.data(), 1, report.size(), stdout);
    } else {
        std::fprintf(stderr, "%s%s%s\n", file.c_str(), file.empty() ? "" : ": ", why.c_str());
    }
    return 2;
}

}  // namespace

int main() {
    // The arguments in UTF-16, so that folder names in any script arrive intact.
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    // Decided first, so that every status-2 report, a bad option's too, comes as JSON.
    bool json = false;
    for (int i = 1; argv && i < argc; ++i)
        if (std::wstring(argv[i]) == L"--json") json = true;
    if (::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR)
        ::SetConsoleOutputCP(CP_UTF8);
    UINT codePage = ::GetACP();
    std::wstring target = L".";
    std::string badOption;
    for (int i = 1; argv && i < argc && badOption.empty(); ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--json") {
            continue;
        } else if (arg == L"--codepage" && i + 1 < argc) {
            codePage = static_cast<UINT>(std::wcstoul(argv[++i], nullptr, 10));
        } else if (arg == L"--codepage") {
            badOption = "--codepage needs a code page number";
        } else if (arg == L"--version") {
            ::LocalFree(argv);
            std::puts("skincheck " LAUNCHER_VERSION " (" LAUNCHER_ARCH ")");
            return 0;
        } else if (arg == L"-h" || arg == L"--help") {
            ::LocalFree(argv);
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == L'-') {
            badOption = "unknown option " + Utf8(arg.c_str(), arg.size());
        } else {
            target = arg;
        }
    }
    ::LocalFree(argv);
    if (!badOption.empty()) {
        if (!json) std::fputs(kUsage, stderr);
        return Fail(json, "", badOption);
    }

    std::wstring folder = target, file = target + L"\\config.xml";
    if (!IsDirectory(target)) {
        file = target;
        const size_t slash = target.find_last_of(L"\\/");
        folder = slash == std::wstring::npos ? L"." : target.substr(0, slash);
    }
    const std::string fileName = Utf8(file.c_str(), file.size());

    CPINFO info;
    if (!::GetCPInfo(codePage, &info))
        return Fail(json, "", "unknown code page " + std::to_string(codePage));
    // A file the launcher would refuse for its size is not read either.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const std::vector<skin::Finding> size = skin::CheckConfigSize(
            (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        if (!size.empty()) {
            const std::string report =
                json ? skin::FormatJson(fileName, size) : skin::FormatText(fileName, size);
            std::fwrite(report.data(), 1, report.size(), stdout);
            return 1;
        }
    }
    ::CoInitialize(nullptr);
    std::vector<skin::Entry> entries;
    std::string why;
    if (!ReadEntries(file, entries, why)) return Fail(json, fileName, why);

    GdiPlus gdiPlus;
    skin::CheckEnvironment env;
    env.representable = [codePage](const std::string& utf8) {
        const std::wstring text = ToWide(utf8, CP_UTF8);
        BOOL usedDefault = FALSE;
        const int size =
            ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(),
                                  static_cast<int>(text.size()), nullptr, 0, nullptr, &usedDefault);
        return size > 0 && !usedDefault;
    };
    env.probeImage = Probe(folder + L"\\data", gdiPlus.Ok());
    env.probePage = PageReader(folder + L"\\data");

    skin::LoginPagePlace page;
    const std::vector<skin::Finding> findings = skin::CheckSkin(entries, env, &page);
    const std::string report = json ? skin::FormatJson(fileName, findings, &page)
                                    : skin::FormatText(fileName, findings, &page);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return findings.empty() ? 0 : 1;
}
