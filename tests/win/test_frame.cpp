// The image-shaped frame with real windows: a colour-keyed front window over a background
// window that presents an image with per-pixel alpha and runs the modal loop.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include "Backdrop.h"
#include "GameRun.h"
#include "GdiplusEnvironment.h"
#include "WorkingFolder.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/FramePicture.h"
#include "frame/ImgWnd.h"
#include "frame/TranslucentDialog.h"
#include "res/resource.h"
#include "winlib/App.h"
#include "winlib/Platform.h"

namespace {

using testscreen::Backdrop;

// ---- process-wide set-up -------------------------------------------------------------------

// The layer posts the quit request when the main window goes; the tests have none.
CWinApp g_app;

// ---- files made for a test -------------------------------------------------------------------

std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A folder of its own for each test, made the current directory while the test runs, since
// the icon is looked for as "data\main.ico" relative to it.
class ScratchFolder : public testfs::WorkingFolder {
  public:
    ScratchFolder() : WorkingFolder("frame-test") {
        ::CreateDirectoryA(Path("data").c_str(), nullptr);
    }
};

using testsupport::SaveAsPng;

// The test image: an opaque body inside a fully transparent margin, with bands of known
// colour and alpha, so that every kind of pixel sits at a known place.
struct TestImage {
    int width = 300;
    int height = 200;
    int margin = 20;  // alpha 0 all round
    // Inside the body: a half-transparent band at the top, an opaque blue band below it.
    int halfBandTop = 20, halfBandBottom = 50;  // rows, alpha 128, colour (200, 100, 50)
    int opaqueColour = RGB(40, 80, 160);        // the rest of the body

    COLORREF PixelAt(int x, int y, BYTE* alpha) const {
        bool inside = x >= margin && y >= margin && x < width - margin && y < height - margin;
        if (!inside) return *alpha = 0, RGB(255, 255, 255);
        if (y >= halfBandTop && y < halfBandBottom) return *alpha = 128, RGB(200, 100, 50);
        return *alpha = 255, opaqueColour;
    }

    bool Write(const std::string& path) const {
        Gdiplus::Bitmap image(width, height, PixelFormat32bppARGB);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                BYTE alpha = 0;
                COLORREF c = PixelAt(x, y, &alpha);
                image.SetPixel(x, y,
                               Gdiplus::Color(alpha, GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        }
        return SaveAsPng(image, Widen(path));
    }
};

bool CopyIcon(const ScratchFolder& folder) {
    std::string from = folder.Previous() + "\\..\\..\\skin\\data\\main.ico";
    return ::CopyFileA(from.c_str(), folder.Path("data\\main.ico").c_str(), FALSE) != 0;
}

// ---- running the message loop ------------------------------------------------------------

using gamerun::PumpUntil;

void Settle(DWORD ms = 200) {
    gamerun::Settle(ms);
}

RECT RectOf(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r;
}

::testing::AssertionResult SameRect(const RECT& a, const RECT& b) {
    if (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.left << "," << a.top << ")-(" << a.right << "," << a.bottom << ") vs ("
           << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

// ---- the frame under test ----------------------------------------------------------------

class TestFrame : public CImgWnd {
  public:
    explicit TestFrame(const wchar_t* path) : CImgWnd(path) {}
    int initDialogCalls = 0;
    int hides = 0;  // times the front window was hidden
    BOOL OnInitDialog() override {
        ++initDialogCalls;
        return CImgWnd::OnInitDialog();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_WINDOWPOSCHANGED &&
            (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_HIDEWINDOW))
            ++hides;
        return CImgWnd::WindowProc(message, wParam, lParam);
    }
};

// A front window whose template does not exist, so that it cannot be created.
class FrontlessFrame : public TestFrame {
  public:
    explicit FrontlessFrame(const wchar_t* path) : TestFrame(path) { m_nIDTemplate = 0x7A7A; }
};

// Runs `script` inside the frame's modal loop once the loop has shown the frame; returns
// what DoModal returned. The script ends the loop itself, or it is ended afterwards.
std::function<void()>* g_script = nullptr;
TestFrame* g_frame = nullptr;
void CALLBACK RunScript(HWND, UINT, UINT_PTR id, DWORD) {
    // The modal loop shows the background window when its queue first runs empty; the script
    // waits for that (or for a missing image, which leaves it invisible, to be shown as well).
    CTranslucentDialog* bg = g_frame ? g_frame->Background() : nullptr;
    if (bg && bg->m_hWnd && !(bg->GetStyle() & WS_VISIBLE)) return;
    ::KillTimer(nullptr, id);
    if (g_script) (*g_script)();
}

// What DoModal returns when the script did not end the frame and the test harness did.
constexpr INT_PTR kEndedByHarness = 4242;

void CALLBACK EndLeftover(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    if (g_frame && g_frame->Background()->m_hWnd) g_frame->Background()->EndDialog(kEndedByHarness);
}

INT_PTR RunFrame(TestFrame& frame, std::function<void()> script) {
    UINT_PTR leftover = 0;
    // Whatever the script posted (keys) is handled by the modal loop itself after it returns;
    // a frame still running a moment later is ended by the harness.
    std::function<void()> whole = [&] {
        script();
        leftover = ::SetTimer(nullptr, 0, 700, &EndLeftover);
    };
    g_script = &whole;
    g_frame = &frame;
    ::SetTimer(nullptr, 0, 50, &RunScript);
    g_app.m_pMainWnd = &frame;
    INT_PTR result = frame.DoModal();
    if (leftover) ::KillTimer(nullptr, leftover);
    g_app.m_pMainWnd = nullptr;
    g_script = nullptr;
    g_frame = nullptr;
    // A quit request left by the main window's end must not reach the next test.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    return result;
}

// What the screen shows at a point, as a screenshot would see it.
COLORREF ScreenPixel(int x, int y) {
    HDC screen = ::GetDC(nullptr);
    COLORREF c = ::GetPixel(screen, x, y);
    ::ReleaseDC(nullptr, screen);
    return c;
}

class Frame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(image.Write(folder.Path("data\\bg.png")));
        ASSERT_TRUE(CopyIcon(folder));
    }
    std::wstring ImagePath() const { return Widen(folder.Path("data\\bg.png")); }

    ScratchFolder folder;
    TestImage image;
};

// ---- input and what it reached ---------------------------------------------------------------

// Records which window each mouse button press was posted to.
std::vector<HWND>* g_presses = nullptr;
LRESULT CALLBACK RecordPress(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && g_presses && msg->message == WM_LBUTTONDOWN)
        g_presses->push_back(msg->hwnd);
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
class PressRecorder {
  public:
    PressRecorder()
        : m_hook(
              ::SetWindowsHookExA(WH_GETMESSAGE, &RecordPress, nullptr, ::GetCurrentThreadId())) {
        g_presses = &presses;
    }
    ~PressRecorder() {
        g_presses = nullptr;
        ::UnhookWindowsHookEx(m_hook);
    }
    std::vector<HWND> presses;

  private:
    HHOOK m_hook;
};

// Real X input, as a user's mouse gives it: the X server, not Wine, decides which window a
// press lands on, and so the shapes of the layered windows count.
bool RunXdotool(const std::string& arguments) {
    return gamerun::Xdotool(arguments, 5000);
}

void Click(POINT at) {
    ASSERT_TRUE(RunXdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                           " mousedown 1 mouseup 1"));
    Settle(300);
}

// A key as the keyboard gives it to the focused window; the modal loop's dialog handling
// and the system's Alt+F4 handling then take their normal course.
void SendKey(WORD vk, bool alt = false) {
    HWND focus = ::GetFocus();
    if (!focus) focus = ::GetActiveWindow();
    // Bit 29: the Alt key is down.
    LPARAM flags = alt ? (1 << 29) : 0;
    UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    UINT up = alt ? WM_SYSKEYUP : WM_KEYUP;
    ::PostMessageA(focus, down, vk, flags | 1);
    ::PostMessageA(focus, up, vk, flags | 1 | (1u << 30) | (1u << 31));
}

POINT Offset(const RECT& r, int dx, int dy) {
    return POINT{r.left + dx, r.top + dy};
}

// The front window's only large control is the browser placeholder; hidden, the front window
// shows nothing but its colour key over the image.
void HidePlaceholder(TestFrame& frame) {
    ::ShowWindow(frame.GetDlgItem(IDC_LOGIN_BROWSER), SW_HIDE);
    Settle(150);
}

// ---- the tests ----------------------------------------------------------------------------

TEST_F(Frame, BothWindowsTakeTheImageSizeCentredOnTheWorkArea) {
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        RECT bg = RectOf(*frame.Background());
        RECT work{};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_EQ(bg.right - bg.left, image.width);
        EXPECT_EQ(bg.bottom - bg.top, image.height);
        EXPECT_EQ(bg.left, (work.left + work.right) / 2 - image.width / 2);
        EXPECT_EQ(bg.top, (work.top + work.bottom) / 2 - image.height / 2);
        EXPECT_TRUE(SameRect(RectOf(frame), bg));
        EXPECT_TRUE(frame.Background()->IsWindowVisible());
        EXPECT_TRUE(frame.IsWindowVisible());
        // Owned by the background window, which itself has no owner (taskbar button).
        EXPECT_EQ(::GetWindow(frame, GW_OWNER), frame.Background()->m_hWnd);
        EXPECT_EQ(::GetWindow(*frame.Background(), GW_OWNER), nullptr);
        EXPECT_EQ(frame.Background()->GetExStyle(), static_cast<DWORD>(WS_EX_LAYERED));
        EXPECT_TRUE(frame.GetExStyle() & WS_EX_LAYERED);
        COLORREF key = 0;
        DWORD flags = 0;
        ASSERT_TRUE(::GetLayeredWindowAttributes(frame, &key, nullptr, &flags));
        EXPECT_EQ(key, RGB(0, 255, 0));
        EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));
    });
    EXPECT_EQ(frame.initDialogCalls, 1);
}

// Watches, from a thread of its own, when a window of `thread` first becomes visible.
class FirstShowWatch {
  public:
    explicit FirstShowWatch(DWORD thread) : m_thread(thread) {
        ::QueryPerformanceCounter(&m_start);
        m_watcher = ::CreateThread(nullptr, 0, &FirstShowWatch::Watch, this, 0, nullptr);
    }
    ~FirstShowWatch() {
        m_stop = true;
        ::WaitForSingleObject(m_watcher, INFINITE);
        ::CloseHandle(m_watcher);
    }
    // Milliseconds from the watch's start; -1 while nothing has shown.
    double FirstShownMs() const { return m_firstShownMs; }

  private:
    static BOOL CALLBACK Visible(HWND hwnd, LPARAM found) {
        if (!::IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    static DWORD WINAPI Watch(void* self) {
        auto* watch = static_cast<FirstShowWatch*>(self);
        while (!watch->m_stop && watch->m_firstShownMs < 0) {
            bool found = false;
            ::EnumThreadWindows(watch->m_thread, &Visible, reinterpret_cast<LPARAM>(&found));
            LARGE_INTEGER now, frequency;
            ::QueryPerformanceCounter(&now);
            ::QueryPerformanceFrequency(&frequency);
            if (found)
                watch->m_firstShownMs =
                    1000.0 * static_cast<double>(now.QuadPart - watch->m_start.QuadPart) /
                    static_cast<double>(frequency.QuadPart);
            ::Sleep(1);
        }
        return 0;
    }

    DWORD m_thread;
    LARGE_INTEGER m_start{};
    HANDLE m_watcher = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_firstShownMs{-1};
};

// Records the background window's state at the moment the front window is shown.
class ShowWatchingFrame : public TestFrame {
  public:
    using TestFrame::TestFrame;
    bool frontShown = false;
    bool backgroundVisibleThen = false;
    RECT backgroundThen{};
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SHOWWINDOW && wParam && !frontShown) {
            frontShown = true;
            backgroundVisibleThen = Background()->IsWindowVisible() != FALSE;
            backgroundThen = RectOf(*Background());
        }
        return TestFrame::WindowProc(message, wParam, lParam);
    }
};

// The picture decodes on a thread of its own while the windows are made; however long that
// takes, nothing of the frame shows before it is presented, and the page and the buttons come
// over the picture, never before it.
TEST_F(Frame, NothingShowsBeforeThePictureIsDecodedAndPresented) {
    const DWORD decodeMs = 600;
    FramePicture::SetDelayForTests(decodeMs);
    struct Undelay {
        ~Undelay() { FramePicture::SetDelayForTests(0); }
    } undelay;
    FirstShowWatch watch(::GetCurrentThreadId());
    ShowWatchingFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        EXPECT_TRUE(frame.Background()->IsWindowVisible());
        EXPECT_TRUE(frame.IsWindowVisible());
    });
    ASSERT_GE(watch.FirstShownMs(), 0) << "the frame never showed";
    EXPECT_GE(watch.FirstShownMs(), decodeMs) << "a window showed while the picture decoded";
    EXPECT_TRUE(frame.frontShown);
    EXPECT_TRUE(frame.backgroundVisibleThen) << "the front window showed over nothing";
    EXPECT_EQ(frame.backgroundThen.right - frame.backgroundThen.left, image.width)
        << "the front window showed before the picture was presented";
    EXPECT_EQ(frame.backgroundThen.bottom - frame.backgroundThen.top, image.height);
}

TEST_F(Frame, ImageLargerThanTheWorkAreaIsAlignedToItsTopLeft) {
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    image.width = work.right - work.left + 100;
    image.height = work.bottom - work.top + 60;
    ASSERT_TRUE(image.Write(folder.Path("data\\big.png")));
    TestFrame frame(Widen(folder.Path("data\\big.png")).c_str());
    RunFrame(frame, [&] {
        RECT bg = RectOf(*frame.Background());
        EXPECT_EQ(bg.left, work.left);
        EXPECT_EQ(bg.top, work.top);
        EXPECT_EQ(bg.right - bg.left, image.width);
        EXPECT_TRUE(SameRect(RectOf(frame), bg));
    });
}

TEST_F(Frame, FrontWindowFollowsMovesAndSizeChanges) {
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        CTranslucentDialog& bg = *frame.Background();
        const struct {
            int x, y, cx, cy;
            UINT flags;
        } steps[] = {
            {50, 60, 0, 0, SWP_NOSIZE},
            {0, 0, 410, 250, SWP_NOMOVE},
            {300, 5, 120, 90, 0},
            {-40, -30, 0, 0, SWP_NOSIZE},  // partly off the screen
        };
        for (const auto& step : steps) {
            bg.SetWindowPos(nullptr, step.x, step.y, step.cx, step.cy,
                            step.flags | SWP_NOZORDER | SWP_NOACTIVATE);
            Settle(50);
            EXPECT_TRUE(SameRect(RectOf(frame), RectOf(bg)))
                << "after step to " << step.x << "," << step.y;
        }
    });
}

TEST_F(Frame, MinimiseHidesBothAndRestoreBringsBothBackInPlace) {
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        CTranslucentDialog& bg = *frame.Background();
        RECT before = RectOf(bg);
        bg.ShowWindow(SW_MINIMIZE);
        Settle();
        EXPECT_TRUE(bg.IsIconic());
        // Windows hides an owned window with its owner; Wine leaves it "visible", but it has
        // followed the owner to the minimised position, off every screen.
        RECT onScreen{},
            screen = {
                ::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        RECT front = RectOf(frame);
        EXPECT_TRUE(!frame.IsWindowVisible() || !::IntersectRect(&onScreen, &front, &screen));
        bg.ShowWindow(SW_RESTORE);
        Settle();
        EXPECT_FALSE(bg.IsIconic());
        EXPECT_TRUE(frame.IsWindowVisible());
        EXPECT_TRUE(SameRect(RectOf(bg), before));
        EXPECT_TRUE(SameRect(RectOf(frame), before));
    });
}

TEST_F(Frame, HidingTheBackgroundLeavesTheFrontVisible) {
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        frame.Background()->ShowWindow(SW_HIDE);
        Settle();
        EXPECT_TRUE(frame.IsWindowVisible());
        frame.Background()->ShowWindow(SW_SHOW);
        Settle();
    });
}

// Keys pressed in the front window: what each does to the modal loop.
struct KeyCase {
    const char* name;
    WORD vk;
    bool alt;
    bool toBackground;  // pressed while the background window is active
    bool endsFrame;
};

class FrameKeys : public Frame, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(FrameKeys, EndTheFrameOrNot) {
    const KeyCase& c = GetParam();
    TestFrame frame(ImagePath().c_str());
    INT_PTR result = RunFrame(frame, [&] {
        HWND target = c.toBackground ? frame.Background()->m_hWnd : frame.m_hWnd;
        ::SetActiveWindow(target);
        ::SetFocus(c.toBackground ? target : frame.GetDlgItem(IDC_LOGIN_CLOSE));
        Settle(100);
        SendKey(c.vk, c.alt);
    });
    EXPECT_EQ(result, c.endsFrame ? IDCANCEL : kEndedByHarness) << c.name;
    // Both windows are gone once the loop has ended.
    EXPECT_EQ(frame.m_hWnd, nullptr);
    EXPECT_EQ(frame.Background()->m_hWnd, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FrameKeys,
    ::testing::Values(KeyCase{"Escape", VK_ESCAPE, false, false, true},
                      KeyCase{"AltF4", VK_F4, true, false, true},
                      KeyCase{"Enter", VK_RETURN, false, false, false},
                      KeyCase{"EscapeInBackground", VK_ESCAPE, false, true, true}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(Frame, DraggingAVisiblePixelMovesBothWindows) {
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        HidePlaceholder(frame);
        RECT before = RectOf(*frame.Background());
        POINT grab = Offset(before, 150, 150);  // opaque body, key colour in front
        std::string moves;
        for (int step = 1; step <= 4; ++step)
            moves += " mousemove " + std::to_string(grab.x + 10 * step) + " " +
                     std::to_string(grab.y + 8 * step) + " sleep 0.05";
        ASSERT_TRUE(RunXdotool("mousemove " + std::to_string(grab.x) + " " +
                               std::to_string(grab.y) + " mousedown 1 sleep 0.1" + moves +
                               " mouseup 1"));
        PumpUntil([&] { return RectOf(*frame.Background()).left == before.left + 40; });
        Settle(100);
        RECT after = RectOf(*frame.Background());
        EXPECT_EQ(after.left, before.left + 40);
        EXPECT_EQ(after.top, before.top + 32);
        EXPECT_TRUE(SameRect(RectOf(frame), after));
    });
}

TEST_F(Frame, ClicksPassThroughTransparentPixelsAndTheColourKey) {
    Backdrop backdrop;
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        HidePlaceholder(frame);
        RECT bg = RectOf(*frame.Background());
        PressRecorder recorder;
        struct {
            const char* where;
            POINT at;
            HWND expected;
        } cases[] = {
            {"alpha-0 margin", Offset(bg, 5, 100), backdrop.Handle()},
            {"key colour over the opaque body", Offset(bg, 150, 150), frame.Background()->m_hWnd},
            {"key colour over the half-transparent band", Offset(bg, 150, 30),
             frame.Background()->m_hWnd},
        };
        for (const auto& c : cases) {
            recorder.presses.clear();
            Click(c.at);
            ASSERT_EQ(recorder.presses.size(), 1u) << c.where;
            EXPECT_EQ(recorder.presses[0], c.expected) << c.where;
        }
    });
}

TEST_F(Frame, ScreenShowsTheImageWithItsAlpha) {
    Backdrop backdrop;
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        HidePlaceholder(frame);
        RECT bg = RectOf(*frame.Background());
        // No compositor here: a translucent pixel shows its premultiplied colour over black.
        struct {
            const char* what;
            int x, y;
            COLORREF expected;
        } cases[] = {
            {"alpha 0 shows what lies beneath", 5, 5, Backdrop::kColour},
            {"alpha 0 at the far corner", image.width - 1, image.height - 1, Backdrop::kColour},
            {"alpha 128 shows its premultiplied colour", 150, 30, RGB(100, 50, 25)},
            {"opaque shows the image's colour", 150, 150, RGB(40, 80, 160)},
            {"opaque at the body's last pixel", image.width - image.margin - 1,
             image.height - image.margin - 1, RGB(40, 80, 160)},
        };
        for (const auto& c : cases) {
            COLORREF shown = ScreenPixel(bg.left + c.x, bg.top + c.y);
            EXPECT_EQ(shown, c.expected) << c.what << ": 0x" << std::hex << shown;
        }
    });
}

TEST_F(Frame, FrontControlsShowOverTheImage) {
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        // The browser placeholder is an ordinary static control: not key-coloured, so seen.
        RECT control = RectOf(frame.GetDlgItem(IDC_LOGIN_BROWSER));
        COLORREF shown = ScreenPixel(control.left + 30, control.top + 30);
        EXPECT_NE(shown, RGB(40, 80, 160));
        EXPECT_EQ(shown, ::GetSysColor(COLOR_3DFACE)) << std::hex << shown;
    });
}

TEST_F(Frame, MissingImageStillRunsAndEndsCleanly) {
    Backdrop backdrop;
    TestFrame frame(Widen(folder.Path("data\\absent.png")).c_str());
    EXPECT_EQ(frame.Background()->ImageSize().cx, 0);
    INT_PTR result = RunFrame(frame, [&] {
        RECT bg = RectOf(*frame.Background());
        EXPECT_GT(bg.right - bg.left, 0);  // the template's size
        EXPECT_TRUE(frame.IsWindowVisible());
        // Nothing of the background shows; the front's placeholder does.
        EXPECT_EQ(ScreenPixel(bg.left + 5, bg.top + 5), Backdrop::kColour);
        RECT control = RectOf(frame.GetDlgItem(IDC_LOGIN_BROWSER));
        EXPECT_EQ(ScreenPixel(control.left + 30, control.top + 30), ::GetSysColor(COLOR_3DFACE));
        ::SetFocus(frame.GetDlgItem(IDC_LOGIN_CLOSE));
        SendKey(VK_ESCAPE);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(Frame, NullImagePathBehavesLikeAMissingImage) {
    TestFrame frame(nullptr);
    EXPECT_EQ(frame.Background()->ImageSize().cx, 0);
    EXPECT_EQ(frame.Background()->ImageSize().cy, 0);
    RunFrame(frame, [&] { EXPECT_TRUE(frame.IsWindowVisible()); });
    EXPECT_EQ(frame.Background()->m_hWnd, nullptr);
}

TEST_F(Frame, IconFromTheDataFolder) {
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        EXPECT_NE(frame.Background()->SendMessage(WM_GETICON, ICON_BIG), 0);
        EXPECT_NE(frame.Background()->SendMessage(WM_GETICON, ICON_SMALL), 0);
    });
}

TEST_F(Frame, MissingIconStillRunsAndEndsCleanly) {
    ASSERT_TRUE(::DeleteFileA(folder.Path("data\\main.ico").c_str()));
    TestFrame frame(ImagePath().c_str());
    INT_PTR result = RunFrame(frame, [&] {
        EXPECT_TRUE(frame.Background()->IsWindowVisible());
        EXPECT_TRUE(frame.IsWindowVisible());
        ::SetFocus(frame.GetDlgItem(IDC_LOGIN_CLOSE));
        SendKey(VK_ESCAPE);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// ---- the Wine-only restacking, and the same frame as Windows runs it --------------------------

// Raising the background and moving it as a drag does (each move restacking it too), without
// activating it. On Windows the system keeps the owned front window above its owner, and
// nothing may hide it: a hidden front window flickers the page and drops its keyboard focus.
// Under Wine the front window is put back on top after each restack, never hidden.
class FrameStacking : public Frame, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameStacking, RaisingAndDraggingTheBackground) {
    const bool wine = GetParam();
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        CTranslucentDialog& bg = *frame.Background();
        // A focusable child of the front window, standing in for the page's browser window.
        HWND field = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 60, 60,
                                       120, 24, frame, nullptr, nullptr, nullptr);
        ASSERT_NE(field, nullptr);
        ::SetActiveWindow(frame);
        ::SetFocus(field);
        Settle(100);
        ASSERT_EQ(::GetFocus(), field);
        frame.hides = 0;

        winlib::ScopedWineAnswer answer(wine);
        const RECT start = RectOf(bg);
        bg.SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        Settle(50);
        for (int step = 1; step <= 3; ++step) {
            bg.SetWindowPos(HWND_TOP, start.left + 10 * step, start.top + 6 * step, 0, 0,
                            SWP_NOSIZE | SWP_NOACTIVATE);
            Settle(50);
        }
        EXPECT_TRUE(frame.IsWindowVisible());
        EXPECT_TRUE(SameRect(RectOf(frame), RectOf(bg)));
        if (wine) {
            // On the screen the front window is above the image: its field shows there. Hiding
            // the front window to restack it would cost seconds on a display without a window
            // manager.
            const RECT box = RectOf(field);
            const int x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
            EXPECT_TRUE(gamerun::PumpUntil(
                [&] { return ScreenPixel(x, y) == ::GetSysColor(COLOR_WINDOW); }, 1000))
                << "the field is covered on the screen";
            EXPECT_EQ(frame.hides, 0);
        } else {
            EXPECT_EQ(frame.hides, 0);
            EXPECT_EQ(::GetFocus(), field);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(System, FrameStacking, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Wine" : "Windows");
                         });

// A real drag with the mouse, as Windows runs the frame: the front window follows and is
// never hidden on the way.
TEST_F(Frame, DraggingAsOnWindowsNeverHidesTheFront) {
    TestFrame frame(ImagePath().c_str());
    RunFrame(frame, [&] {
        HidePlaceholder(frame);
        RECT before = RectOf(*frame.Background());
        POINT grab = Offset(before, 150, 150);
        winlib::ScopedWineAnswer windows(false);
        frame.hides = 0;
        ASSERT_TRUE(RunXdotool("mousemove " + std::to_string(grab.x) + " " +
                               std::to_string(grab.y) + " mousedown 1 sleep 0.1 mousemove " +
                               std::to_string(grab.x + 30) + " " + std::to_string(grab.y + 20) +
                               " sleep 0.1 mouseup 1"));
        PumpUntil([&] { return RectOf(*frame.Background()).left == before.left + 30; });
        Settle(100);
        RECT after = RectOf(*frame.Background());
        EXPECT_EQ(after.left, before.left + 30);
        EXPECT_TRUE(SameRect(RectOf(frame), after));
        EXPECT_EQ(frame.hides, 0);
        EXPECT_TRUE(frame.IsWindowVisible());
    });
}

// ---- an image that cannot be shown is a missing image ---------------------------------------

// Pixels that cannot be read (the image is locked elsewhere): no window of the image's size that
// shows nothing, but the frame of a missing image, which still ends cleanly.
TEST_F(Frame, UnreadablePixelsBehaveLikeAMissingImage) {
    Backdrop backdrop;
    TestFrame frame(ImagePath().c_str());
    Gdiplus::Bitmap* bitmap = frame.Background()->Image();
    ASSERT_NE(bitmap, nullptr);
    Gdiplus::Rect all(0, 0, static_cast<INT>(bitmap->GetWidth()),
                      static_cast<INT>(bitmap->GetHeight()));
    Gdiplus::BitmapData locked{};
    ASSERT_EQ(bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &locked),
              Gdiplus::Ok);
    INT_PTR result = RunFrame(frame, [&] {
        RECT bg = RectOf(*frame.Background());
        EXPECT_EQ(frame.Background()->ImageSize().cx, 0);
        EXPECT_NE(bg.right - bg.left, image.width);
        EXPECT_NE(bg.bottom - bg.top, image.height);
        EXPECT_TRUE(frame.IsWindowVisible());
        EXPECT_EQ(ScreenPixel(bg.left + 5, bg.top + 5), Backdrop::kColour);
        ::SetFocus(frame.GetDlgItem(IDC_LOGIN_CLOSE));
        SendKey(VK_ESCAPE);
    });
    EXPECT_EQ(result, IDCANCEL);
    // The image was dropped (and with it the lock), or goes with the frame.
}

// Without its front window the image would be a frame without controls: nothing is shown, as
// for a missing image, and closing the background still ends the loop.
TEST_F(Frame, FrontWindowThatCannotBeCreatedShowsNoImage) {
    FrontlessFrame frame(ImagePath().c_str());
    INT_PTR result = RunFrame(frame, [&] {
        EXPECT_EQ(frame.m_hWnd, nullptr);
        RECT bg = RectOf(*frame.Background());
        EXPECT_EQ(frame.Background()->ImageSize().cx, 0);
        EXPECT_NE(bg.right - bg.left, image.width);
        EXPECT_NE(bg.bottom - bg.top, image.height);
        frame.Background()->PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(frame.Background()->m_hWnd, nullptr);
}

}  // namespace
