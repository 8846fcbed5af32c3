// What the player's desktop shows, for the end-to-end runs of the setup program, read through
// the system as Explorer and the list of installed programs read it. Prints UTF-8.
//   desktop_probe links               shortcuts on the desktop and in the Start menu's programs:
//                                     place, file, target, working folder, arguments, icon
//   desktop_probe open PLACE          opens the one shortcut of PLACE (desktop or programs) as
//                                     Explorer does, waits for the program it starts and ends
//                                     with its exit status
//   desktop_probe entries             the per-user list of installed programs: key, value, data
//   desktop_probe windows             visible top-level windows and their controls' texts
//   desktop_probe press HWND ID       a click on control ID of window HWND (hexadecimal)
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Measures first, then converts into a buffer of exactly that size. Both calls get an explicit
// length, so no terminating zero is counted or written: a single U+00E9 gives two bytes. Empty
// text gives a size of 0 and prints nothing.
void Put(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size,
                        nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// An empty result means the system could not give the folder. SHGFP_TYPE_CURRENT asks for where
// the folder is now, so a redirected desktop is followed.
std::wstring Folder(int csidl) {
    wchar_t path[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

// Returns -1 for an unknown place, which no folder constant used here equals, so Open can test for
// a negative value.
int PlaceFolder(const std::wstring& place) {
    if (place == L"desktop") return CSIDL_DESKTOPDIRECTORY;
    if (place == L"programs") return CSIDL_PROGRAMS;
    return -1;
}

// Returns bare file names, which callers join to the folder again. Subfolders are not searched,
// and a folder without shortcuts gives an empty list.
std::vector<std::wstring> LinksIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.lnk").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        // The pattern also matches a directory whose name ends in .lnk.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// The program a shortcut starts, as the system reads it.
std::wstring TargetOf(const std::wstring& path) {
    std::wstring target;
    IShellLinkW* link = nullptr;
    // Needs COM initialised on this thread, which main does before it runs a command.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t buffer[MAX_PATH * 2] = L"";
        // The file has to be loaded before the link can answer. A shortcut without a file path
        // leaves the buffer empty, and so the result.
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(buffer, MAX_PATH * 2, nullptr, 0)))
            target = buffer;
        file->Release();
    }
    link->Release();
    return target;
}

// A running process of this program file, opened to wait for it; null when there is none.
HANDLE ProcessOf(const std::wstring& program) {
    // The snapshot is fixed when taken, so a process that starts later appears only in a new call;
    // Open therefore calls again on each try.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE found = nullptr;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        // SYNCHRONIZE is for the wait in Open, the query right for the image path here and the
        // exit code there. Processes that refuse these rights are passed over.
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                     entry.th32ProcessID);
        if (!process) continue;
        wchar_t image[MAX_PATH * 2] = L"";
        DWORD size = MAX_PATH * 2;
        // The full path is compared without regard to case, so a program of the same name in
        // another folder does not match. The matching handle stays open and belongs to the caller;
        // the others are closed at once.
        if (QueryFullProcessImageNameW(process, 0, image, &size) &&
            lstrcmpiW(image, program.c_str()) == 0)
            found = process;
        else
            CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// Prints one line of tab-separated columns, or nothing and returns false when the shortcut cannot
// be loaded.
bool PrintLink(const std::wstring& place, const std::wstring& folder, const std::wstring& name) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* file = nullptr;
    bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
    if (ok) ok = SUCCEEDED(file->Load((folder + L"\\" + name).c_str(), STGM_READ));
    if (ok) {
        wchar_t target[MAX_PATH * 2] = L"", directory[MAX_PATH * 2] = L"";
        wchar_t arguments[MAX_PATH * 2] = L"", icon[MAX_PATH * 2] = L"";
        int index = 0;
        // The results of these four calls are not checked: the buffers start empty, so a property
        // that cannot be read prints as an empty column.
        link->GetPath(target, MAX_PATH * 2, nullptr, 0);
        link->GetWorkingDirectory(directory, MAX_PATH * 2);
        link->GetArguments(arguments, MAX_PATH * 2);
        link->GetIconLocation(icon, MAX_PATH * 2, &index);
        Put(place + L"\t" + name + L"\t" + target + L"\t" + directory + L"\t" + arguments + L"\t" +
            icon + L"," + std::to_wstring(index) + L"\n");
    }
    if (file) file->Release();
    link->Release();
    return ok;
}

// An unreadable shortcut sets the status to 1 but the remaining ones are still listed. Places
// without shortcuts print nothing and leave it 0.
int Links() {
    int status = 0;
    for (const wchar_t* place : {L"desktop", L"programs"}) {
        const std::wstring folder = Folder(PlaceFolder(place));
        for (const std::wstring& name : LinksIn(folder))
            if (!PrintLink(place, folder, name)) status = 1;
    }
    return status;
}

int Open(const std::wstring& place) {
    const int csidl = PlaceFolder(place);
    if (csidl < 0) return 2;
    const std::wstring folder = Folder(csidl);
    const std::vector<std::wstring> names = LinksIn(folder);
    if (names.size() != 1) {
        fprintf(stderr, "%u shortcuts there, not one\n", static_cast<unsigned>(names.size()));
        return 2;
    }
    const std::wstring path = folder + L"\\" + names[0];
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof(run);
    // The first flag asks for a process handle, which this function must then close; the second
    // suppresses error boxes, which would hold up an unattended run.
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    run.lpFile = path.c_str();
    run.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&run)) {
        fprintf(stderr, "the shortcut started nothing: %lu\n", GetLastError());
        return 2;
    }
    // The shell may start a shortcut through its own handler and give no process: the
    // program's own is looked for.
    for (int tries = 0; !run.hProcess && tries < 100; ++tries) {
        run.hProcess = ProcessOf(TargetOf(path));
        if (!run.hProcess) Sleep(100);
    }
    if (!run.hProcess) {
        fprintf(stderr, "no process of %ls runs\n", TargetOf(path).c_str());
        return 2;
    }
    printf("started process %lu\n", GetProcessId(run.hProcess));
    // Flushed before the wait, so that a reader of a pipe sees the line while the program still
    // runs.
    fflush(stdout);
    WaitForSingleObject(run.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(run.hProcess, &status);
    CloseHandle(run.hProcess);
    return static_cast<int>(status);
}

int Entries() {
    const wchar_t* const list = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    HKEY root = nullptr;
    // A list that cannot be opened, as when nothing was ever installed for this user, counts as
    // empty and not as a failure.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, list, 0, KEY_READ, &root) != ERROR_SUCCESS) return 0;
    wchar_t key[256];
    for (DWORD k = 0;; ++k) {
        // The call overwrites the length with that of the name it read, so the full capacity is
        // set again each round.
        DWORD keyLength = 256;
        if (RegEnumKeyExW(root, k, key, &keyLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY entry = nullptr;
        if (RegOpenKeyExW(root, key, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
        wchar_t name[256];
        BYTE data[4096];
        for (DWORD v = 0;; ++v) {
            // Two bytes are held back for the terminator added below: at most 4094 are read, so it
            // lands at the latest in bytes 4094 and 4095.
            DWORD nameLength = 256, size = sizeof(data) - 2, type = 0;
            if (RegEnumValueW(entry, v, name, &nameLength, nullptr, &type, data, &size) !=
                ERROR_SUCCESS)
                break;
            std::wstring text;
            if (type == REG_SZ || type == REG_EXPAND_SZ) {
                // The registry does not guarantee that a stored string ends in a zero.
                data[size] = data[size + 1] = 0;
                text = reinterpret_cast<const wchar_t*>(data);
                text = (type == REG_SZ ? L"sz:" : L"expand:") + text;
            } else if (type == REG_DWORD && size == 4) {
                DWORD number;
                memcpy(&number, data, 4);
                text = L"dword:" + std::to_wstring(number);
            } else {
                // Other types show only their number: binary data (REG_BINARY, 3) prints as
                // "type3".
                text = L"type" + std::to_wstring(type);
            }
            Put(std::wstring(key) + L"\t" + name + L"\t" + text + L"\n");
        }
        RegCloseKey(entry);
    }
    RegCloseKey(root);
    return 0;
}

std::wstring TextOf(HWND window) {
    wchar_t text[2048] = L"";
    DWORD_PTR copied = 0;
    // WM_GETTEXT is sent because GetWindowText does not fetch the text of a control in another
    // process. A hung window costs at most about two seconds and reads as empty.
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, &copied);
    // One line per window: a line break reads as one space.
    std::wstring result;
    // Tabs are replaced too, since they separate the columns: "a\r\nb\tc" becomes "a b c".
    for (const wchar_t* c = text; *c; ++c)
        if (*c != L'\r') result += (*c == L'\n' || *c == L'\t') ? L' ' : *c;
    return result;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

// EnumChildWindows also visits children of children, so nested controls appear in the same flat,
// indented list. Returning TRUE keeps the enumeration going.
BOOL CALLBACK ListChild(HWND child, LPARAM) {
    if (IsWindowVisible(child))
        Put(L"  " + std::to_wstring(GetDlgCtrlID(child)) + L"\t" + ClassOf(child) + L"\t" +
            TextOf(child) + L"\n");
    return TRUE;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t handle[32];
    // Printed in hexadecimal without a prefix, the form Press reads back. Window handles have only
    // 32 significant bits, also in 64-bit processes, so the cast loses nothing.
    wsprintfW(handle, L"%lx", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    Put(std::wstring(handle) + L"\t" + ClassOf(window) + L"\t" + TextOf(window) + L"\n");
    EnumChildWindows(window, ListChild, 0);
    return TRUE;
}

int Press(const wchar_t* handle, const wchar_t* id) {
    HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(wcstoul(handle, nullptr, 16)));
    const int control = _wtoi(id);
    if (!IsWindow(window)) return 2;
    // Sends the parent the notification a clicked button would. It is posted, so the call returns
    // even if the click opens a modal dialog; 0 means the message was queued, not that it was
    // handled.
    return PostMessageW(window, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(window, control)))
               ? 0
               : 2;
}

}  // namespace

int main() {
    int count = 0;
    // Taken from the wide command line, because the arguments of a plain main are in the ANSI code
    // page.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv || count < 2) return 2;
    CoInitialize(nullptr);
    const std::wstring command = argv[1];
    // Stays 2 for an unknown command or a wrong number of arguments.
    int status = 2;
    if (command == L"links") status = Links();
    if (command == L"open" && count == 3) status = Open(argv[2]);
    if (command == L"entries") status = Entries();
    if (command == L"windows") status = EnumWindows(ListWindow, 0) ? 0 : 1;
    if (command == L"press" && count == 4) status = Press(argv[2], argv[3]);
    fflush(stdout);
    CoUninitialize();
    return status;
}
