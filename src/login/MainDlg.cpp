#include "login/MainDlg.h"

#include <string>

#include "app/ConfigStore.h"

namespace {

// The login background's full path in UTF-16; empty when there is none.
std::wstring LoginBackgroundPathW() {
    std::string path = CConfigStore::Instance().LoginBackgroundPath();
    if (path.empty()) return std::wstring();
    int length = ::MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path.c_str(),
                                       static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path.c_str(), static_cast<int>(path.size()),
                          &wide[0], length);
    return wide;
}

// The background window loads the image while the base is constructed.
const wchar_t* OrNull(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

CMainDlg::CMainDlg() : CImgWnd(OrNull(LoginBackgroundPathW())) {}

CMainDlg::~CMainDlg() = default;
