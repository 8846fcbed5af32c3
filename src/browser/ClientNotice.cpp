#include "browser/ClientNotice.h"

#include <string>

#include "diag/portable/SystemText.h"
#include "winlib/Text.h"

namespace {

// Built-in texts, kept in UTF-16 so that they read right under any ANSI code page.
const wchar_t kNoticeCaption[] = L"提示";
const wchar_t kCannotStart[] = L"无法启动游戏客户端。";
const wchar_t kProgram[] = L"程序：";
const wchar_t kReason[] = L"原因：";
const wchar_t kErrorCode[] = L"错误代码 ";

// The system's own words for an error, without the line break it ends with, their
// placeholder filled with `subject` ("%1 is not a valid Win32 application").
std::wstring SystemReason(DWORD error, const std::wstring& subject) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason;
    if (length && text) reason.assign(text, length);
    if (text) ::LocalFree(text);
    reason = diag::FillPlaceholders(std::wstring_view(reason), std::wstring_view(subject));
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                               reason.back() == L' ' || reason.back() == L'.'))
        reason.pop_back();
    return reason;
}

}  // namespace

std::wstring ClientStartFailureText(const char* clientPath, DWORD error) {
    // The path comes from the system's ANSI functions.
    const std::wstring program = winlib::ToWide(std::string(clientPath ? clientPath : ""), CP_ACP);
    std::wstring reason = SystemReason(error, program);
    // Digits widened, not std::to_wstring: that one formats through the C library's wide printf.
    const std::string digits = std::to_string(error);
    const std::wstring code = kErrorCode + std::wstring(digits.begin(), digits.end());
    reason = reason.empty() ? code : reason + L" (" + code + L")";
    return std::wstring(kCannotStart) + L"\n\n" + kProgram + program + L"\n" + kReason + reason;
}

void ShowClientStartFailure(HWND owner, const char* clientPath, DWORD error) {
    const std::wstring text = ClientStartFailureText(clientPath, error);
    ::MessageBoxW(owner, text.c_str(), kNoticeCaption, MB_OK | MB_ICONWARNING);
}
