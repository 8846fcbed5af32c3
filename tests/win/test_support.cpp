// The helpers that the window tests stand on: real X input that is waited for and leaves the
// thread as it found it, and modal runs that end with their test whatever the test left open.
#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameRun.h"
#include "ImportHook.h"
#include "test_skin_button_ids.h"

namespace {

using gamerun::Xdotool;

// Every handle that is closed while it lives, and whether it was a process's or a thread's.
// Anything else closed by starting a program is a handle of someone else's: once it was this
// thread's desktop, after which no input, hot key or hook reached the thread.
class ClosedHandles {
  public:
    ClosedHandles() : m_hook("kernel32.dll", "CloseHandle", &Record) { s_current = this; }
    ~ClosedHandles() { s_current = nullptr; }
    ClosedHandles(const ClosedHandles&) = delete;
    ClosedHandles& operator=(const ClosedHandles&) = delete;

    bool Watching() const { return m_hook.Installed(); }
    int processes = 0;
    int threads = 0;
    std::vector<HANDLE> others;

  private:
    static BOOL WINAPI Record(HANDLE handle) {
        ClosedHandles* self = s_current;
        if (::GetProcessId(handle))
            ++self->processes;
        else if (::GetThreadId(handle))
            ++self->threads;
        else
            self->others.push_back(handle);
        return self->m_hook.Original()(handle);
    }

    static inline ClosedHandles* s_current = nullptr;
    testhook::ImportHook<decltype(&::CloseHandle)> m_hook;
};

TEST(Xdotool, ClosesOnlyTheHandlesOfTheProgramItStarted) {
    ClosedHandles closed;
    ASSERT_TRUE(closed.Watching());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Xdotool("getmouselocation")) << "run " << i;
    EXPECT_TRUE(closed.others.empty())
        << closed.others.size() << " handles closed that were no process's or thread's, the first "
        << closed.others.front();
    EXPECT_LE(closed.processes, 5);
    EXPECT_EQ(closed.threads, closed.processes) << "each process handle with its thread's";
    DWORD flags = 0;
    EXPECT_TRUE(::GetHandleInformation(::GetThreadDesktop(::GetCurrentThreadId()), &flags));
}

TEST(Xdotool, ReturnsWhenTheInputIsThere) {
    for (POINT to : {POINT{7, 9}, POINT{301, 203}}) {
        ASSERT_TRUE(Xdotool("mousemove " + std::to_string(to.x) + " " + std::to_string(to.y)));
        POINT at{};
        ::GetCursorPos(&at);
        EXPECT_EQ(to.x, at.x);
        EXPECT_EQ(to.y, at.y);
    }
}

TEST(Xdotool, SaysWhenXdotoolFailed) {
    EXPECT_FALSE(Xdotool("search --name ^no-such-window-anywhere$"));
    EXPECT_FALSE(Xdotool("no-such-command"));
}

// A dialog that will not close: Cancel (and so WM_CLOSE) asks a question and then refuses.
class StubbornDialog : public CDialog {
  public:
    StubbornDialog() : CDialog(IDD_TEST_SKIN_BUTTONS) {}
    int asked = 0;
    void OnCancel() override {
        ++asked;
        ::MessageBoxW(m_hWnd, L"Really close?", L"stubborn", MB_OKCANCEL);
    }
};

TEST(RunModal, EndsAWindowThatWillNotCloseWithAFailure) {
    StubbornDialog dialog;
    ::testing::TestPartResultArray failures;
    gamerun::ModalRun run{};
    const DWORD start = ::GetTickCount();
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        run = gamerun::RunModal(
            dialog, [] {}, 100, 1000);
    }
    EXPECT_LT(::GetTickCount() - start, 20000u);
    EXPECT_EQ(IDABORT, run.result);
    EXPECT_TRUE(run.closedByTest);
    EXPECT_EQ(1, dialog.asked) << "the test's close asked the question once";
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    ASSERT_EQ(1, failures.size());
    EXPECT_NE(std::string::npos,
              std::string(failures.GetTestPartResult(0).message()).find("still open"));
    // The question was answered too: nothing of the run is left on the thread.
    EXPECT_EQ(0, gamerun::ProgramWindows());
    EXPECT_EQ(nullptr, ::FindWindowW(L"#32770", L"stubborn"));
}

TEST(RunModal, AWindowThatClosesIsNotAFailure) {
    CDialog dialog(IDD_TEST_SKIN_BUTTONS);
    const gamerun::ModalRun run = gamerun::RunModal(
        dialog, [] {}, 100, 1000);
    EXPECT_EQ(IDCANCEL, run.result);
    EXPECT_TRUE(run.closedByTest);
}

}  // namespace
