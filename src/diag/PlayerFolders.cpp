#include "diag/PlayerFolders.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>

#include "diag/Internal.h"
#include "winlib/Text.h"

namespace diag {

namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, MAX_PATH * 2);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(buffer, length) : std::wstring();
}

std::wstring ShellFolder(int csidl) {
    wchar_t buffer[MAX_PATH];
    if (::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK)
        return std::wstring();
    return buffer;
}

// The 8.3 form a current directory or a shortcut may carry ("C:\Users\BOBSMI~1").
std::wstring ShortForm(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH * 2);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(buffer, length) : std::wstring();
}

std::wstring LastSegment(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(separator + 1);
}

class Gatherer {
  public:
    void Folder(const char* name, const std::wstring& path) {
        if (path.empty()) return;
        m_player.folders.push_back({name, detail::ToUtf8(path)});
        const std::wstring shortPath = ShortForm(path);
        if (!shortPath.empty() && shortPath != path)
            m_player.folders.push_back({name, detail::ToUtf8(shortPath)});
    }
    void Profile(const std::wstring& path) {
        if (path.empty()) return;
        Folder("%USERPROFILE%", path);
        Name(LastSegment(path));
        Name(LastSegment(ShortForm(path)));
    }
    void Name(const std::wstring& name) {
        if (!name.empty()) m_player.accountNames.push_back(detail::ToUtf8(name));
    }
    PlayerFolders Result() { return std::move(m_player); }

  private:
    PlayerFolders m_player;
};

// What ThisPlayer gave, kept from one opening of the log to the next: every line with a path
// asks, and the shell's answers take milliseconds.
class KeptPlayer {
  public:
    static KeptPlayer& Instance() {
        // Never destroyed: the thread pool may still be reading the folders as the process ends.
        static KeptPlayer* kept = new KeptPlayer();
        return *kept;
    }
    std::shared_ptr<const PlayerFolders> Get() {
        ::AcquireSRWLockExclusive(&m_lock);
        if (!m_folders) m_folders = std::make_shared<const PlayerFolders>(ThisPlayer());
        std::shared_ptr<const PlayerFolders> folders = m_folders;
        ::ReleaseSRWLockExclusive(&m_lock);
        return folders;
    }
    // What Get would give, where it can be had without waiting; null otherwise.
    std::shared_ptr<const PlayerFolders> Peek() {
        if (!::TryAcquireSRWLockExclusive(&m_lock)) return nullptr;
        std::shared_ptr<const PlayerFolders> folders = m_folders;
        ::ReleaseSRWLockExclusive(&m_lock);
        return folders;
    }
    void Forget() {
        ::AcquireSRWLockExclusive(&m_lock);
        m_folders.reset();
        ::ReleaseSRWLockExclusive(&m_lock);
    }

  private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    std::shared_ptr<const PlayerFolders> m_folders;
};

}  // namespace

PlayerFolders ThisPlayer() {
    Gatherer gather;
    gather.Folder("%LOCALAPPDATA%", Environment(L"LOCALAPPDATA"));
    gather.Folder("%LOCALAPPDATA%", ShellFolder(CSIDL_LOCAL_APPDATA));
    gather.Folder("%APPDATA%", Environment(L"APPDATA"));
    gather.Folder("%APPDATA%", ShellFolder(CSIDL_APPDATA));
    gather.Folder("%TEMP%", Environment(L"TEMP"));
    gather.Folder("%TMP%", Environment(L"TMP"));
    gather.Profile(Environment(L"USERPROFILE"));
    gather.Profile(ShellFolder(CSIDL_PROFILE));
    // A 32-bit process on 64-bit Windows sees the (x86) folder as ProgramFiles: the native
    // folder comes first under its own name, and of equally long matches the first wins.
    gather.Folder("%PROGRAMFILES%", Environment(L"ProgramW6432"));
    gather.Folder("%PROGRAMFILES(X86)%", Environment(L"ProgramFiles(x86)"));
    gather.Folder("%PROGRAMFILES%", Environment(L"ProgramFiles"));
    gather.Folder("%PROGRAMFILES%", ShellFolder(CSIDL_PROGRAM_FILES));
    gather.Name(Environment(L"USERNAME"));
    wchar_t user[256 + 1];
    DWORD length = 256 + 1;
    if (::GetUserNameW(user, &length) && length > 1) gather.Name(std::wstring(user, length - 1));
    return gather.Result();
}

void ForgetPlayerFolders() {
    KeptPlayer::Instance().Forget();
}

std::string LoggedPath(const std::wstring& path) {
    return LoggedUtf8Path(detail::ToUtf8(path));
}

std::string LoggedUtf8Path(std::string_view path) {
    return MaskFolders(path, *KeptPlayer::Instance().Get());
}

std::string LoggedUtf8PathAtOnce(std::string_view path) {
    const std::shared_ptr<const PlayerFolders> folders = KeptPlayer::Instance().Peek();
    return folders ? MaskFolders(path, *folders) : std::string("(a folder not shown)");
}

void AwaitPlayerFolders() {
    KeptPlayer::Instance().Get();
}

namespace {
DWORD WINAPI ReadPlayerFolders(void*) {
    KeptPlayer::Instance().Get();
    return 0;
}
}  // namespace

void ReadPlayerFoldersSoon() {
    // The shell's answers take milliseconds that the start of the launcher need not wait for.
    ::QueueUserWorkItem(&ReadPlayerFolders, nullptr, WT_EXECUTEDEFAULT);
}

std::string LoggedLocalAddress(const std::string& address) {
    if (!NamesLocalFile(address)) return address;
    const std::string utf8 = detail::AnsiToUtf8(address.data(), address.size());
    const std::string masked = MaskLocalAddress(utf8, *KeptPlayer::Instance().Get());
    // Unmasked text keeps its bytes: the way back to the code page is not always exact.
    if (masked == utf8) return address;
    const std::wstring wide = winlib::ToWide(masked, CP_UTF8);
    return winlib::ToNarrow(wide.data(), wide.size(), CP_ACP);
}

}  // namespace diag
