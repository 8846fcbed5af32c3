#include "browser/Trust.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "app/ConfigStore.h"
#include "browser/portable/PublicSuffixes.h"
#include "diag/Log.h"
#include "winlib/Text.h"

namespace {
bool IsPublicSuffix(std::string_view name) {
    HMODULE module = ::GetModuleHandleA(nullptr);
    HRSRC found = ::FindResourceA(module, "PUBLIC_SUFFIXES", MAKEINTRESOURCEA(10));  // RCDATA
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
    const std::string_view table(data ? data : "", data ? ::SizeofResource(module, found) : 0);
    return trust::PublicSuffixes(table).Contains(name);
}
}  // namespace

trust::PublicSuffixTest SystemPublicSuffixes() {
    return &IsPublicSuffix;
}

trust::HostList ConfiguredTrustedHosts() {
    return trust::ParseHostList(CConfigStore::Instance().Value("trusted_hosts"), nullptr,
                                SystemPublicSuffixes());
}

namespace {

// The system's IDNA conversion with the rules for host names (letters, digits and hyphens
// only), as the browser reads a name.
bool SystemIdnaToAscii(std::u16string_view host, std::string& ascii) {
    if (host.empty() || host.size() > 255) return false;
    const auto* text = reinterpret_cast<const wchar_t*>(host.data());
    const int length = static_cast<int>(host.size());
    wchar_t out[256];
    const int size = ::IdnToAscii(IDN_USE_STD3_ASCII_RULES, text, length, out, 256);
    if (size <= 0) return false;
    ascii.clear();
    for (int i = 0; i < size; ++i) {
        if (out[i] >= 0x80) return false;
        ascii += static_cast<char>(out[i]);
    }
    return true;
}

}  // namespace

std::string TrustAddress(const std::wstring& url) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 on Windows");
    return trust::AsciiAddress(
        std::u16string_view(reinterpret_cast<const char16_t*>(url.data()), url.size()),
        &SystemIdnaToAscii);
}

bool OpenInPlayersBrowser(const char* url) {
    if (!url) return false;
    const std::string text = url;
    if (!trust::IsWebAddress(text)) return false;
    const std::string safe = trust::ShellSafeAddress(text, winlib::IsAnsiLeadByte);
    const auto started = reinterpret_cast<INT_PTR>(
        ::ShellExecuteA(nullptr, "open", safe.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // The shell's result is an error code up to 32.
    if (started > 32) return true;
    diag::Error("trust", "the player's browser did not open %s: %s", diag::Address(text).c_str(),
                diag::SystemError(static_cast<unsigned long>(started)).c_str());
    return false;
}
