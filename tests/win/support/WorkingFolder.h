// The tests' files: a folder of the test's own, made the current directory while the object
// lives (the launcher looks for config.xml and data\ relative to the current directory), the
// reading of a whole file, a file of any size and a file another program holds.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>

namespace testfs {

// A whole file's bytes (empty when it cannot be opened), read while others may still write
// it or delete it (a log being written).
inline std::string ReadAll(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char chunk[65536];
    DWORD read = 0;
    while (::ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    ::CloseHandle(file);
    return bytes;
}

// A file of `size` bytes whose content is never written (sparse where the file system can).
inline bool MakeFileOfSize(const wchar_t* name, uint64_t size) {
    HANDLE file = ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool made = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
    return made;
}

// A file opened without sharing, as an editor saving it or a virus scanner may hold it: from
// the start, and until `releaseAfterMs` have passed (or for the object's life).
class HeldFile {
  public:
    explicit HeldFile(const wchar_t* name, DWORD releaseAfterMs = INFINITE)
        : m_file(::CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {
        if (m_file != INVALID_HANDLE_VALUE && releaseAfterMs != INFINITE)
            m_releaser = std::thread([this, releaseAfterMs] {
                ::Sleep(releaseAfterMs);
                Release();
            });
    }
    ~HeldFile() {
        if (m_releaser.joinable()) m_releaser.join();
        Release();
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool Held() const { return m_file != INVALID_HANDLE_VALUE; }

  private:
    void Release() {
        if (m_file != INVALID_HANDLE_VALUE) ::CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    HANDLE m_file;
    std::thread m_releaser;
};

class WorkingFolder {
  public:
    // `name` starts the folder's name; the process id and a counter make it unique.
    explicit WorkingFolder(const char* name) {
        char temp[MAX_PATH];
        ::GetTempPathA(MAX_PATH, temp);
        m_path = std::string(temp) + name + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(Counter()++);
        ::CreateDirectoryA(m_path.c_str(), nullptr);
        char previous[MAX_PATH];
        ::GetCurrentDirectoryA(MAX_PATH, previous);
        m_previous = previous;
        ::SetCurrentDirectoryA(m_path.c_str());
    }
    ~WorkingFolder() {
        ::SetCurrentDirectoryA(m_previous.c_str());
        Remove(m_path);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    std::string Path(const char* relative) const { return m_path + "\\" + relative; }
    const std::string& Previous() const { return m_previous; }

    // Best effort: the system's temporary folder is cleaned anyway. Wide names, so that a
    // file a test named beyond the ANSI code page goes too.
    static void Remove(const std::string& folder) {
        std::wstring wide(folder.size(), L'\0');
        wide.resize(::MultiByteToWideChar(CP_ACP, 0, folder.data(), static_cast<int>(folder.size()),
                                          &wide[0], static_cast<int>(wide.size())));
        Remove(wide);
    }
    static void Remove(const std::wstring& folder) {
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(folder + L"\\" + name);
                else
                    ::DeleteFileW((folder + L"\\" + name).c_str());
            } while (::FindNextFileW(find, &found));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(folder.c_str());
    }

  private:
    static int& Counter() {
        static int counter = 0;
        return counter;
    }

    std::string m_path;
    std::string m_previous;
};

}  // namespace testfs
