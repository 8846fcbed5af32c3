#pragma once
// Conversions between 8-bit text of one code page and UTF-16. Text that cannot be converted
// comes out empty.
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <string>

namespace winlib {

// Whether a byte starts a double-byte character in the system's ANSI code page.
inline bool IsAnsiLeadByte(unsigned char byte) {
    return ::IsDBCSLeadByte(byte) != FALSE;
}

inline std::wstring ToWide(const char* text, size_t length, UINT codePage) {
    if (!text || length == 0) return std::wstring();
    const int count = static_cast<int>(length);
    const int size = ::MultiByteToWideChar(codePage, 0, text, count, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, text, count, &out[0], size);
    return out;
}

inline std::wstring ToWide(const std::string& text, UINT codePage) {
    return ToWide(text.data(), text.size(), codePage);
}

inline std::string ToNarrow(const wchar_t* text, size_t length, UINT codePage) {
    if (!text || length == 0) return std::string();
    const int count = static_cast<int>(length);
    const int size = ::WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text, count, &out[0], size, nullptr, nullptr);
    return out;
}

// The text in `codePage` only when every character converts as it is: no best fit (which
// turns a character the code page lacks into a look-alike, a fullwidth solidus into '/'),
// no default character, no lone surrogate. False, and nothing in `out`, otherwise.
inline bool ToNarrowExact(const wchar_t* text, size_t length, UINT codePage, std::string& out) {
    out.clear();
    if (!text || length == 0) return true;
    if (codePage == CP_THREAD_ACP) codePage = ::GetACP();
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* used = utf8 ? nullptr : &usedDefault;
    const int count = static_cast<int>(length);
    const int size = ::WideCharToMultiByte(codePage, flags, text, count, nullptr, 0, nullptr, used);
    if (size <= 0 || usedDefault) return false;
    std::string converted(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, flags, text, count, &converted[0], size, nullptr, nullptr);
    out = std::move(converted);
    return true;
}

// A new BSTR of the text (null text reads as empty); null only when memory runs out.
inline BSTR ToBstr(const char* text, UINT codePage) {
    const std::wstring wide = ToWide(text, text ? std::strlen(text) : 0, codePage);
    return ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace winlib
