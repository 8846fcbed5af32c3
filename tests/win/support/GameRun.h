// Helpers of the tests that run the game window and the login frame as the player meets
// them: modal runs with a script inside the loop, real X input, and answers to the message
// boxes and menus that the windows open.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ConfigStore.h"
#include "game/EnterGameDlg.h"
#include "winlib/Dialog.h"

namespace gamerun {

// Handles messages as the modal loops do (pre-translation included), until `done` holds or
// `limitMs` has passed. A quit request is left for the loop it is meant for.
inline bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 3000) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (done()) return true;
        if (::GetTickCount() - start > limitMs) return false;
        MSG msg;
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return done();
        }
        if (!CWnd::WalkPreTranslateTree(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

inline void Settle(DWORD ms = 150) {
    PumpUntil([] { return false; }, ms);
}

// Window enumeration callbacks are CALLBACK functions: a lambda would have the default calling
// convention, which differs on i686.
inline BOOL CALLBACK CountProgramWindow(HWND hwnd, LPARAM count) {
    if (CWnd::FromHandlePermanent(hwnd)) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

inline BOOL CALLBACK CollectGameWindow(HWND hwnd, LPARAM found) {
    if (auto* game = dynamic_cast<CEnterGameDlg*>(CWnd::FromHandlePermanent(hwnd)))
        reinterpret_cast<std::vector<CEnterGameDlg*>*>(found)->push_back(game);
    return TRUE;
}

// The windows of this thread that belong to the program's objects.
inline int ProgramWindows() {
    int count = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CountProgramWindow,
                        reinterpret_cast<LPARAM>(&count));
    return count;
}

// The game windows of this thread.
inline std::vector<CEnterGameDlg*> GameWindows() {
    std::vector<CEnterGameDlg*> found;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectGameWindow,
                        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs `script` once, inside whatever message loop runs, as soon as `ready` holds.
class Later {
  public:
    Later(std::function<bool()> ready, std::function<void()> script)
        : m_ready(std::move(ready)), m_script(std::move(script)) {
        m_timer = ::SetTimer(nullptr, 0, 50, &Later::Tick);
        Instances().push_back(this);
    }
    ~Later() {
        if (m_timer) ::KillTimer(nullptr, m_timer);
        auto& all = Instances();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (*it == this) {
                all.erase(it);
                break;
            }
        }
    }
    Later(const Later&) = delete;
    Later& operator=(const Later&) = delete;
    bool Ran() const { return m_ran; }

  private:
    static std::vector<Later*>& Instances() {
        static std::vector<Later*> all;
        return all;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
        for (Later* later : Instances()) {
            if (later->m_timer != id || later->m_running) continue;
            if (!later->m_ready()) return;
            ::KillTimer(nullptr, id);
            later->m_timer = 0;
            later->m_running = true;
            later->m_script();
            later->m_ran = true;
            return;
        }
    }

    std::function<bool()> m_ready;
    std::function<void()> m_script;
    UINT_PTR m_timer = 0;
    bool m_running = false;
    bool m_ran = false;
};

// How a modal run ended.
struct ModalRun {
    INT_PTR result;
    // The window was still open after the script and its grace time, and the test closed it.
    bool closedByTest;
};

// Dialogs of the program have an object; a message box has none.
inline bool IsMessageBox(HWND hwnd) {
    char cls[16] = "";
    ::GetClassNameA(hwnd, cls, sizeof(cls));
    return std::string(cls) == "#32770" && !CWnd::FromHandlePermanent(hwnd);
}

// The message boxes and menus that this thread has open, closed as their Cancel or Escape
// would: what a failed test may leave open inside a modal run.
inline BOOL CALLBACK CancelMessageBox(HWND hwnd, LPARAM) {
    if (IsMessageBox(hwnd)) ::PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return TRUE;
}
inline void CancelWhatTheThreadHasOpen() {
    ::EndMenu();
    ::EnumThreadWindows(::GetCurrentThreadId(), &CancelMessageBox, 0);
}

// Runs `dialog` modally and `script` inside its loop once the loop has shown it. A window
// that the script left open gets `graceMs` to end by itself, and is then closed. One that
// does not close then either (a failed script may leave a question open, or the window
// refuses) is ended after `stopMs` more, with a failure: a modal run never outlives its test.
inline ModalRun RunModal(CDialog& dialog, const std::function<void()>& script, DWORD graceMs = 500,
                         DWORD stopMs = 10000) {
    bool closedByTest = false;
    std::unique_ptr<Later> closer, stopper;
    const auto due = [&dialog](DWORD until) {
        return [&dialog, until] {
            return !dialog.m_hWnd || static_cast<LONG>(::GetTickCount() - until) >= 0;
        };
    };
    Later later([&] { return dialog.m_hWnd && dialog.IsWindowVisible(); },
                [&] {
                    script();
                    closer = std::make_unique<Later>(due(::GetTickCount() + graceMs), [&] {
                        if (!dialog.m_hWnd) return;
                        closedByTest = true;
                        dialog.PostMessage(WM_CLOSE);
                        stopper = std::make_unique<Later>(due(::GetTickCount() + stopMs), [&] {
                            if (!dialog.m_hWnd) return;
                            ADD_FAILURE() << "the window was still open " << stopMs
                                          << " ms after the test closed it: ended";
                            CancelWhatTheThreadHasOpen();
                            dialog.EndDialog(IDABORT);
                        });
                    });
                });
    const INT_PTR result = dialog.DoModal();
    return ModalRun{result, closedByTest};
}

// Real X input through xdotool, as a player's mouse and keyboard give it. Messages are
// handled meanwhile: the windows under test live on this thread. True when xdotool ran to its
// end within `limitMs` and succeeded.
//
// Wine starts a Linux program from CreateProcess, but a 32-bit Wine neither signals its end
// nor fills in the PROCESS_INFORMATION: it leaves stack leftovers there, and closing them once
// closed this thread's desktop handle (after which no input, hot key or hook reached it). So
// a shell runs xdotool and writes its exit status to a file, which is what is waited for, and
// only handles that really are the child's are closed.
inline bool Xdotool(const std::string& arguments, DWORD limitMs = 1500) {
    using UnixName = char*(CDECL*)(const WCHAR*);
    static const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return false;
    static unsigned count = 0;
    char folder[MAX_PATH] = "";
    ::GetTempPathA(MAX_PATH, folder);
    const std::string marker = std::string(folder) + "xdotool-" +
                               std::to_string(::GetCurrentProcessId()) + "-" +
                               std::to_string(++count) + ".status";
    ::DeleteFileA(marker.c_str());
    const std::wstring wideMarker(marker.begin(), marker.end());
    char* unixMarker = unixName(wideMarker.c_str());
    if (!unixMarker) return false;
    // $0 is the status file, "$@" xdotool and its arguments, split as the command line is.
    std::string command = std::string("/bin/sh -c \"\\\"$@\\\"; echo $? >\\\"$0\\\"\" \"") +
                          unixMarker + "\" /usr/bin/xdotool " + arguments;
    ::HeapFree(::GetProcessHeap(), 0, unixMarker);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return false;
    if (process.hProcess && ::GetProcessId(process.hProcess) == process.dwProcessId) {
        ::CloseHandle(process.hProcess);
        if (process.hThread && ::GetThreadId(process.hThread) == process.dwThreadId)
            ::CloseHandle(process.hThread);
    }
    std::string status;
    PumpUntil(
        [&] {
            std::ifstream file(marker);
            return std::getline(file, status) && !status.empty();
        },
        limitMs);
    ::DeleteFileA(marker.c_str());
    return status == "0";
}

inline POINT CentreOf(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A click of `button` (1 left, 3 right) in the middle of a window.
inline bool ClickOn(HWND window, int button = 1) {
    const POINT at = CentreOf(window);
    const bool sent = Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                              " click " + std::to_string(button));
    Settle(200);
    return sent;
}

// The message boxes of this thread, answered in order as they open.
class BoxAnswers {
  public:
    struct Box {
        std::wstring caption;
        std::wstring text;
        bool hasCancel;
    };

    explicit BoxAnswers(std::vector<int> answers) : m_answers(std::move(answers)) {
        s_current = this;
        m_timer = ::SetTimer(nullptr, 0, 50, &BoxAnswers::Tick);
    }
    ~BoxAnswers() {
        ::KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }
    BoxAnswers(const BoxAnswers&) = delete;
    BoxAnswers& operator=(const BoxAnswers&) = delete;

    const std::vector<Box>& Seen() const { return m_seen; }

  private:
    static BOOL CALLBACK Find(HWND hwnd, LPARAM found) {
        if (!IsMessageBox(hwnd) || !::IsWindowVisible(hwnd) || s_current->m_done.count(hwnd))
            return TRUE;
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    static std::wstring TextOf(HWND hwnd) {
        wchar_t text[512] = L"";
        ::GetWindowTextW(hwnd, text, 512);
        return text;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        BoxAnswers* self = s_current;
        if (!self) return;
        HWND box = nullptr;
        ::EnumThreadWindows(::GetCurrentThreadId(), &Find, reinterpret_cast<LPARAM>(&box));
        if (!box) return;
        self->m_done.insert(box);
        self->m_seen.push_back(Box{TextOf(box), TextOf(::GetDlgItem(box, 0xFFFF)),
                                   ::GetDlgItem(box, IDCANCEL) != nullptr});
        const size_t index = self->m_seen.size() - 1;
        const int answer = index < self->m_answers.size() ? self->m_answers[index] : IDCANCEL;
        ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    }

    static inline BoxAnswers* s_current = nullptr;
    std::vector<int> m_answers;
    std::vector<Box> m_seen;
    std::set<HWND> m_done;
    UINT_PTR m_timer = 0;
};

// login_bg as it must name the sample skin's background image: relative to the "data" folder
// beside this program, wherever the build folder is (on the same drive). `skinFolder` is
// relative to the current directory.
inline std::string SampleBackgroundFromProgramFolder(const std::string& skinFolder) {
    char module[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string folder(module);
    folder.resize(folder.rfind('\\'));
    char image[MAX_PATH] = "";
    ::GetFullPathNameA((skinFolder + "\\data\\login_bg.png").c_str(), MAX_PATH, image, nullptr);
    // Up from <folder>\data to the root, then down to the image.
    std::string path;
    for (char c : folder + "\\data")
        if (c == '\\') path += "..\\";
    return path + (image + 3);
}

// The sample skin's configuration, read in its folder as an operator ships it; the tests'
// folder is current again afterwards. `folder` is relative to the tests' folder.
class SampleSkin {
  public:
    explicit SampleSkin(const char* folder = "..\\..\\skin") {
        char cwd[MAX_PATH] = "";
        ::GetCurrentDirectoryA(MAX_PATH, cwd);
        m_previous = cwd;
        m_ok = ::SetCurrentDirectoryA(folder) != FALSE;
        CConfigStore::Instance().Reset({});
        if (m_ok) CConfigStore::Instance().Load();
        m_ok = m_ok && !CConfigStore::Instance().Value("game_bg").empty();
    }
    ~SampleSkin() {
        ::SetCurrentDirectoryA(m_previous.c_str());
        CConfigStore::Instance().Reset({});
    }
    SampleSkin(const SampleSkin&) = delete;
    SampleSkin& operator=(const SampleSkin&) = delete;

    bool Ok() const { return m_ok; }
    // Changes one key of the loaded configuration.
    void Set(const std::string& key, const std::string& value) {
        auto table = CConfigStore::Instance().Table();
        table[key] = value;
        CConfigStore::Instance().Reset(std::move(table));
    }

  private:
    std::string m_previous;
    bool m_ok = false;
};

}  // namespace gamerun
