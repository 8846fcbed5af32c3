/*
 * Turns a failed navigation into the address of the page that reports it. AddressFor picks the
 * base address for the requested page, then adds the failed address, the status and the configured
 * texts. The address helpers take and return UTF-8, so wide text is converted on the way in and
 * back on the way out. An empty string means no address could be made.
 */
#include "browser/ErrorPages.h"

#include <windows.h>

#include "app/ConfigStore.h"
#include "browser/portable/ErrorPage.h"
#include "winlib/Text.h"

namespace errorpage {

namespace {

// The page's address in UTF-8 and back: every character of a path or an address survives,
// whatever the ANSI code page lacks.
std::string Utf8(const std::wstring& text) {
    return winlib::ToNarrow(text.data(), text.size(), CP_UTF8);
}

std::wstring Wide(const std::string& text) {
    return winlib::ToWide(text, CP_UTF8);
}

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        // A truncated path returns the full buffer size, so only a smaller length proves the path
        // is whole. The buffer doubles from 260 and the search gives up once 33280 characters are
        // still too few.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return std::wstring();
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::wstring BuiltInPageFor(const std::wstring& modulePath) {
    return Wide(ResourceAddress(Utf8(modulePath), kResourceName));
}

std::wstring BuiltInPage() {
    const std::wstring module = ModulePath();
    return module.empty() ? std::wstring() : BuiltInPageFor(module);
}

std::wstring OperatorPage() {
    const std::string& value = CConfigStore::Instance().Value("error_page");
    if (value.empty()) return std::wstring();
    const std::wstring relative = L"data\\" + winlib::ToWide(value, CP_ACP);
    const DWORD size = ::GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(relative.c_str(), size, &full[0], nullptr);
    // The first call counts the terminating null, the second does not: for an 18-character path,
    // size is 19 and length 18. A length of size or more means the path no longer fits, so the
    // buffer is not used.
    if (length == 0 || length >= size) return std::wstring();
    full.resize(length);
    return Wide(FileAddress(Utf8(full)));
}

std::wstring AddressFor(Page page, const std::wstring& failedUrl, uint32_t status) {
    const std::wstring base = page == Page::Operator  ? OperatorPage()
                              : page == Page::BuiltIn ? BuiltInPage()
                                                      : std::wstring();
    // SimpleBrowser::OnShowErrorPage turns to the built-in page when the operator's address comes
    // back empty.
    if (base.empty()) return base;
    // The resource protocol's addresses have no query: the built-in page reads its part
    // after '#'.
    const Carrier carrier = page == Page::BuiltIn ? Carrier::Fragment : Carrier::Query;
    CConfigStore& config = CConfigStore::Instance();
    PageTexts texts;
    texts.reason = Utf8(config.Text(ReasonKey(status)));
    // The operator's own page has its own texts.
    if (page == Page::BuiltIn) {
        texts.title = Utf8(config.WideValue("error_page_title"));
        texts.retry = Utf8(config.WideValue("error_page_retry"));
        texts.hint = Utf8(config.WideValue("error_page_hint"));
        texts.errorCode = Utf8(config.WideValue("error_page_errorcode"));
    }
    return Wide(AddressWithFailure(Utf8(base), carrier, Utf8(failedUrl), status, texts));
}

}  // namespace errorpage
