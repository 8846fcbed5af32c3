/*
 * Converts configuration text into integers and image paths without touching the system: the
 * module path and the lead-byte test come from the caller. Both LoginBackgroundPath overloads cut
 * the module path at its last backslash and append the data folder and file name; only the 8-bit
 * one needs the lead-byte test.
 */
#include "app/portable/Values.h"

#include <climits>

namespace values {

namespace {
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

int ToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    // Just one sign is consumed, so "+-5" stops at the second sign and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated as a negative number, whose range includes INT_MIN.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 - (text[i] - '0');
        // Checking after each digit keeps value far inside long long, however many digits follow.
        if (value < INT_MIN) return negative ? INT_MIN : INT_MAX;
    }
    if (negative) return static_cast<int>(value);
    // "2147483648" passes the loop as exactly INT_MIN; negating it would not fit an int, so it
    // saturates here.
    return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

std::string ImagePath(const std::string& value) {
    return "data\\" + value;
}

int FindLastSeparator(const std::string& path, const LeadBytePredicate& isLeadByte) {
    // A trail byte is part of its character, whatever its value.
    const size_t last = dbcs::FindLast(path, '\\', isLeadByte);
    return last == std::string::npos ? -1 : static_cast<int>(last);
}

std::string LoginBackgroundPath(const std::string& modulePath, const std::string& fileName,
                                const LeadBytePredicate& isLeadByte) {
    int separator = FindLastSeparator(modulePath, isLeadByte);
    if (separator < 0) return std::string();
    return modulePath.substr(0, static_cast<size_t>(separator)) + "\\data\\" + fileName;
}

std::wstring LoginBackgroundPath(const std::wstring& modulePath, const std::wstring& fileName) {
    const size_t separator = modulePath.rfind(L'\\');
    if (separator == std::wstring::npos) return std::wstring();
    // The separator itself is dropped and added again: C:\app\run.exe with bg.png gives
    // C:\app\data\bg.png.
    return modulePath.substr(0, separator) + L"\\data\\" + fileName;
}

}  // namespace values
