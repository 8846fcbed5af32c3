#include "diag/SystemReason.h"

#include <windows.h>

#include "diag/portable/SystemText.h"

namespace diag {

std::wstring SystemReason(unsigned long error, std::wstring_view subject) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason;
    if (length && text) reason.assign(text, length);
    if (text) ::LocalFree(text);
    reason = FillPlaceholders(std::wstring_view(reason), subject);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                               reason.back() == L' ' || reason.back() == L'.'))
        reason.pop_back();
    return reason;
}

}  // namespace diag
