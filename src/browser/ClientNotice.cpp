#include "browser/ClientNotice.h"

#include <string>

#include "diag/SystemReason.h"
#include "winlib/Text.h"

namespace {

// Built-in texts, kept in UTF-16 so that they read right under any ANSI code page.
const wchar_t kNoticeCaption[] = L"提示";
const wchar_t kCannotStart[] = L"无法启动游戏客户端。";
const wchar_t kProgram[] = L"程序：";
const wchar_t kReason[] = L"原因：";
const wchar_t kErrorCode[] = L"错误代码 ";

}  // namespace

std::wstring ClientStartFailureText(const char* clientPath, DWORD error) {
    // The path comes from the system's ANSI functions.
    const std::wstring program = winlib::ToWide(std::string(clientPath ? clientPath : ""), CP_ACP);
    std::wstring reason = diag::SystemReason(error, program);
    const std::wstring code = kErrorCode + winlib::WideDigits(error);
    reason = reason.empty() ? code : reason + L" (" + code + L")";
    return std::wstring(kCannotStart) + L"\n\n" + kProgram + program + L"\n" + kReason + reason;
}

void ShowClientStartFailure(HWND owner, const char* clientPath, DWORD error) {
    const std::wstring text = ClientStartFailureText(clientPath, error);
    ::MessageBoxW(owner, text.c_str(), kNoticeCaption, MB_OK | MB_ICONWARNING);
}
