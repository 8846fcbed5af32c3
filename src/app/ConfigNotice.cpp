#include "app/ConfigNotice.h"

#include <windows.h>

#include "app/portable/ConfigFile.h"
#include "diag/SystemReason.h"
#include "winlib/Text.h"

namespace {

// Built-in texts, kept in UTF-16 so that they read right under any ANSI code page. No key of
// the skin can replace them: they are shown because config.xml could not be read.
const wchar_t kNoticeCaption[] = L"提示";
const wchar_t kCannotStart[] = L"配置文件无法使用，程序无法启动。";
const wchar_t kFile[] = L"文件：";
const wchar_t kReason[] = L"原因：";
const wchar_t kMissing[] = L"找不到该文件（请从游戏所在的文件夹启动程序）";
const wchar_t kLocked[] = L"该文件正被其他程序占用（请关闭该程序后再试）";
const wchar_t kTooLarge[] = L"文件过大（%llu 字节，最多 %llu 字节）";
const wchar_t kNotWellFormed[] = L"不是格式正确的 XML 文件";
const wchar_t kNoParser[] = L"系统的 XML 解析组件不可用";
const wchar_t kErrorCode[] = L"错误代码 ";

// The system's own words for an error and its number.
std::wstring SystemReason(DWORD error) {
    const std::wstring reason = diag::SystemReason(error);
    const std::wstring code = kErrorCode + winlib::WideDigits(error);
    return reason.empty() ? code : reason + L" (" + code + L")";
}

std::wstring Reason(const CConfigStore::LoadResult& load) {
    using File = CConfigStore::FileState;
    if (!load.parserAvailable) return kNoParser;
    switch (load.file) {
        case File::Missing:
            return kMissing;
        case File::Locked:
            return kLocked;
        case File::Unreadable:
            return SystemReason(load.systemError);
        case File::TooLarge:
            return winlib::WithNumbers(kTooLarge, {load.size, configfile::kMaxBytes});
        case File::Read:
            break;
    }
    return kNotWellFormed;
}

}  // namespace

std::wstring ConfigNoticeText(const CConfigStore::LoadResult& load) {
    return std::wstring(kCannotStart) + L"\n\n" + kFile + load.path + L"\n" + kReason +
           Reason(load);
}

void ShowConfigNotice(const CConfigStore::LoadResult& load) {
    const std::wstring text = ConfigNoticeText(load);
    ::MessageBoxW(nullptr, text.c_str(), kNoticeCaption, MB_OK | MB_ICONERROR);
}
