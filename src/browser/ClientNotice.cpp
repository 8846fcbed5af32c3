#include "browser/ClientNotice.h"

#include <string>

#include "app/ConfigStore.h"
#include "diag/SystemReason.h"
#include "winlib/Text.h"

namespace {

// The skin's text or the built-in one, in UTF-16 so that it reads right under any ANSI code
// page.
std::wstring Text(const char* key) {
    return CConfigStore::Instance().Text(key);
}

// A label and its value: a label that ends in a wide character of the East Asian scripts or a
// full-width form ("程序：") runs straight on, any other ("Program:") takes a space.
std::wstring Labelled(const std::wstring& label, const std::wstring& value) {
    const wchar_t last = label.empty() ? L' ' : label.back();
    const bool runsOn = (last >= 0x3000 && last < 0xD800) || (last >= 0xFF00 && last <= 0xFFEF);
    return label + (runsOn ? L"" : L" ") + value;
}

}  // namespace

std::wstring ClientStartFailureText(const char* clientPath, DWORD error) {
    // The path comes from the system's ANSI functions.
    const std::wstring program = winlib::ToWide(std::string(clientPath ? clientPath : ""), CP_ACP);
    std::wstring reason = diag::SystemReason(error, program);
    const std::wstring code = Text("client_notice_errorcode") + L" " + winlib::WideDigits(error);
    reason = reason.empty() ? code : reason + L" (" + code + L")";
    return Text("client_notice") + L"\n\n" + Labelled(Text("client_notice_program"), program) +
           L"\n" + Labelled(Text("client_notice_reason"), reason);
}

void ShowClientStartFailure(HWND owner, const char* clientPath, DWORD error) {
    const std::wstring text = ClientStartFailureText(clientPath, error);
    ::MessageBoxW(owner, text.c_str(), Text("message_caption").c_str(), MB_OK | MB_ICONWARNING);
}
