#pragma once
// Conversions between 8-bit text of one code page and UTF-16. Text that cannot be converted
// comes out empty.
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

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

// The decimal digits of a number, in UTF-16 (std::to_wstring formats through the C library's
// wide printf, 15 KB the program has no other use for).
inline std::wstring WideDigits(unsigned long long number) {
    wchar_t digits[20];
    size_t count = 0;
    do {
        digits[sizeof(digits) / sizeof(digits[0]) - ++count] =
            static_cast<wchar_t>(L'0' + number % 10);
        number /= 10;
    } while (number);
    return std::wstring(digits + sizeof(digits) / sizeof(digits[0]) - count, count);
}

// `text` with each "%llu" in it replaced by the next of `numbers`, in order; one without a
// number left is kept as it is.
inline std::wstring WithNumbers(std::wstring_view text,
                                std::initializer_list<unsigned long long> numbers) {
    std::wstring out;
    const unsigned long long* next = numbers.begin();
    for (size_t at = 0; at < text.size();) {
        const size_t found = text.find(L"%llu", at);
        if (found == std::wstring_view::npos || next == numbers.end()) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, found - at));
        out += WideDigits(*next++);
        at = found + 4;
    }
    return out;
}

}  // namespace winlib
