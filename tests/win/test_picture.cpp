// The picture control on a real dialog: still pictures, animated GIFs, the animation thread's
// start and stop, and damaged files. What the control shows is read back from the screen, or,
// frame by frame, from its canvas on the animation thread itself.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../unit/support/GifBuilder.h"
#include "GdiCount.h"
#include "PictureDialog.h"
#include "PixelCapture.h"
#include "controls/PictureEx.h"
#include "controls/portable/GifBlocks.h"
#include "test_label_ids.h"
#include "winlib/Dialog.h"

namespace {

using testgif::GifBuilder;
using testgif::Rgb;
using testpx::Capture;
using testpx::Pump;
using testpx::PumpUntil;
using Bytes = std::vector<std::uint8_t>;

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kBlue = RGB(0, 0, 255);
// Palette of the test GIFs: index 0 black, 1 red, 2 green, 3 blue.
const std::vector<Rgb> kPalette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Threads of this process, from a system snapshot.
int ThreadCount() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL ok = ::Thread32First(snapshot, &entry); ok; ok = ::Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == ::GetCurrentProcessId() ? 1 : 0;
    ::CloseHandle(snapshot);
    return count;
}

// Open handles of the process: as the system reports them, or (Wine reports 0) by asking
// about every handle value in turn.
ULONG_PTR HandleMark() {
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) return count;
    ULONG_PTR open = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
    }
    return open;
}

// Records, on the animation thread, what the canvas holds at a few points after each frame,
// until `limit` frames; then the thread is held in its wait until Stop. Frames follow each
// other without waiting unless `wait` is given.
class FrameRecorder : public IFrameListener {
  public:
    FrameRecorder(const CPictureEx& picture, std::vector<POINT> points, size_t limit,
                  DWORD wait = 0)
        : m_picture(picture),
          m_points(std::move(points)),
          m_limit(limit),
          m_wait(wait),
          m_done(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~FrameRecorder() { ::CloseHandle(m_done); }

    DWORD FrameShown(size_t index, DWORD) override {
        if (m_indices.size() >= m_limit) return INFINITE;
        m_indices.push_back(index);
        std::vector<COLORREF> seen;
        for (POINT p : m_points) seen.push_back(m_picture.CanvasPixel(p.x, p.y));
        m_pixels.push_back(seen);
        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        m_apartments.push_back(::CoGetApartmentType(&type, &qualifier));
        m_threads.push_back(::GetCurrentThreadId());
        if (m_indices.size() == m_limit) {
            ::SetEvent(m_done);
            return INFINITE;
        }
        return m_wait;
    }
    // Runs the message loop until the frames are recorded.
    bool Wait(DWORD limit = 20000) {
        return PumpUntil([&] { return ::WaitForSingleObject(m_done, 0) == WAIT_OBJECT_0; }, limit);
    }

    std::vector<size_t> m_indices;
    std::vector<std::vector<COLORREF>> m_pixels;  // per frame, per point
    std::vector<HRESULT> m_apartments;
    std::vector<DWORD> m_threads;

  private:
    const CPictureEx& m_picture;
    std::vector<POINT> m_points;
    size_t m_limit;
    DWORD m_wait;
    HANDLE m_done;
};

// Frames of one colour each over the whole 16 x 16 logical screen.
Bytes SolidFrames(const std::vector<int>& colours, unsigned delay) {
    GifBuilder gif;
    gif.Screen(16, 16, kPalette).Application();
    for (int index : colours)
        gif.Control(delay, 1).Image(0, 0, 16, 16, static_cast<std::uint8_t>(index));
    return gif.Trailer().Bytes();
}

class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::CoInitialize(nullptr);
        ASSERT_TRUE(dlg.Create(IDD_TEST_PICTURE, &testpx::HostWindow()));
        dlg.SetWindowPos(HWND_TOP, 0, 0, 400, 300, SWP_SHOWWINDOW);
        dlg.picture.MoveWindow(10, 10, 50, 50);
        Pump();
    }
    void TearDown() override {
        if (dlg.m_hWnd) dlg.DestroyWindow();
        Pump(20);
    }
    std::string Write(const std::string& name, const Bytes& bytes) {
        return folder.Write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    SIZE ClientSize() const {
        RECT rc = dlg.picture.GetClientRect();
        return SIZE{rc.right, rc.bottom};
    }
    Capture Shot() {
        dlg.picture.UpdateWindow();
        return Capture(dlg.picture);
    }
    // Captures until `seen` holds for a capture, within `limit` ms.
    bool WaitForShot(const std::function<bool(const Capture&)>& seen, DWORD limit = 3000) {
        return PumpUntil([&] { return seen(Shot()); }, limit);
    }

    PictureDialog dlg;
    testpx::TempFolder folder{"picturetest"};
};

TEST_F(PictureTest, StillPicturesTakeTheirOwnSizeAndShowAtOnce) {
    struct Case {
        const char* name;
        std::string path;
        SIZE size;
        COLORREF colour;
        int tolerance;
    } cases[] = {
        {"bitmap",
         folder.Write("green.bmp",
                      testpx::BitmapFile(30, 20, [](int, int) { return RGB(0, 160, 0); })),
         {30, 20},
         RGB(0, 160, 0),
         0},
        {"jpeg", "data\\picture_red_40x30.jpg", {40, 30}, RGB(200, 30, 30), 12},
        {"one-frame gif",
         Write("one.gif", GifBuilder()
                              .Screen(24, 16, kPalette)
                              .Control(0, 0)
                              .Image(0, 0, 24, 16, 3)
                              .Trailer()
                              .Bytes()),
         {24, 16},
         kBlue,
         0},
        {"one-frame gif without control extension",
         Write("plain.gif",
               GifBuilder().Screen(20, 12, kPalette).Image(0, 0, 20, 12, 2).Trailer().Bytes()),
         {20, 12},
         kGreen,
         0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(dlg.picture.LoadFile(c.path.c_str())) << c.name;
        EXPECT_TRUE(dlg.picture.HasStillPicture()) << c.name;
        EXPECT_EQ(dlg.picture.PictureSize().cx, c.size.cx) << c.name;
        EXPECT_EQ(dlg.picture.PictureSize().cy, c.size.cy) << c.name;
        EXPECT_EQ(ClientSize().cx, c.size.cx) << c.name;
        EXPECT_EQ(ClientSize().cy, c.size.cy) << c.name;
        EXPECT_TRUE(dlg.picture.Draw()) << c.name;
        EXPECT_FALSE(dlg.picture.IsPlaying()) << c.name;
        Capture shot = Shot();
        COLORREF centre = shot.At(c.size.cx / 2, c.size.cy / 2);
        EXPECT_NEAR(GetRValue(centre), GetRValue(c.colour), c.tolerance) << c.name;
        EXPECT_NEAR(GetGValue(centre), GetGValue(c.colour), c.tolerance) << c.name;
        EXPECT_NEAR(GetBValue(centre), GetBValue(c.colour), c.tolerance) << c.name;
    }
}

TEST_F(PictureTest, EmptyControlKeepsItsSizeAndDrawsNothing) {
    EXPECT_FALSE(dlg.picture.Draw());
    EXPECT_FALSE(dlg.picture.LoadFile(folder.Path("absent.gif").c_str()));
    EXPECT_EQ(ClientSize().cx, 50);
    EXPECT_EQ(ClientSize().cy, 50);
    EXPECT_FALSE(dlg.picture.Draw());
}

TEST_F(PictureTest, MissingFileFailsBeforeAnythingIsUnloaded) {
    ASSERT_TRUE(dlg.picture.LoadFile(Write("a.gif", SolidFrames({1, 2}, 10)).c_str()));
    EXPECT_FALSE(dlg.picture.LoadFile(folder.Path("absent.bmp").c_str()));
    EXPECT_EQ(dlg.picture.FrameCount(), 2u);
    EXPECT_TRUE(dlg.picture.HasCanvas());
}

TEST_F(PictureTest, DamagedOrHugeDataFailsTheLoadCleanly) {
    const Bytes oneFrame = GifBuilder().Control(5, 0).Image(0, 0, 4, 4, 1).Trailer().Bytes();
    auto screen = [&](int w, int h) {
        return GifBuilder().Screen(w, h, kPalette).Raw(oneFrame).Raw(oneFrame).Bytes();
    };
    Bytes cutTable = GifBuilder().Screen(4, 4, kPalette).Bytes();
    cutTable.resize(13 + 5);
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty file", {}},
        {"signature only", {'G', 'I', 'F'}},
        {"header cut in the colour table", cutTable},
        {"no frame", GifBuilder().Screen(4, 4, kPalette).Trailer().Bytes()},
        {"zero width", screen(0, 4)},
        {"zero height", screen(4, 0)},
        {"huge screen", screen(65535, 65535)},
        {"huge frame", GifBuilder()
                           .Screen(4, 4, kPalette)
                           .Control(5, 0)
                           .Raw({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0})
                           .Control(5, 0)
                           .Raw({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0})
                           .Trailer()
                           .Bytes()},
        {"not a picture", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(dlg.picture.LoadFile(Write("bad.gif", c.bytes).c_str())) << c.name;
        EXPECT_FALSE(dlg.picture.HasCanvas()) << c.name;
        EXPECT_FALSE(dlg.picture.Draw()) << c.name;
        EXPECT_FALSE(dlg.picture.IsPlaying()) << c.name;
    }
}

TEST_F(PictureTest, SizeGivenToLoadFromMemoryIsBoundByTheBlock) {
    const Bytes gif = SolidFrames({1, 2, 3}, 10);
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, gif.size());
    std::memcpy(::GlobalLock(block), gif.data(), gif.size());
    ::GlobalUnlock(block);
    EXPECT_TRUE(dlg.picture.LoadFromMemory(block, static_cast<DWORD>(gif.size() * 100)));
    EXPECT_EQ(dlg.picture.FrameCount(), 3u);
    dlg.picture.Unload();
    ::GlobalFree(block);
}

TEST_F(PictureTest, AnimationShowsEveryFrameOnOneThread) {
    ASSERT_TRUE(dlg.picture.LoadFile(Write("rgb.gif", SolidFrames({1, 2, 3}, 5)).c_str()));
    EXPECT_EQ(dlg.picture.FrameCount(), 3u);
    EXPECT_FALSE(dlg.picture.HasStillPicture());
    const int threads = ThreadCount();
    EXPECT_FALSE(dlg.picture.Draw()) << "an animation is not a drawn still picture";
    EXPECT_TRUE(dlg.picture.IsPlaying());
    EXPECT_EQ(ThreadCount(), threads + 1);
    for (int i = 0; i < 5; ++i) dlg.picture.Draw();  // as the game window does on resizing
    EXPECT_EQ(ThreadCount(), threads + 1) << "one animation thread per control";
    for (COLORREF colour : {kRed, kGreen, kBlue}) {
        EXPECT_TRUE(WaitForShot([&](const Capture& s) { return s.At(8, 8) == colour; }))
            << std::hex << colour;
    }
    dlg.picture.Stop();
    EXPECT_FALSE(dlg.picture.IsPlaying());
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(PictureTest, FrameWithoutControlExtensionWaitsTheMinimumOnly) {
    Bytes data = GifBuilder()
                     .Screen(16, 16, kPalette)
                     .Image(0, 0, 16, 16, 1)
                     .Control(10, 1)
                     .Image(0, 0, 16, 16, 3)
                     .Trailer()
                     .Bytes();
    ASSERT_TRUE(dlg.picture.LoadFile(Write("nogce.gif", data).c_str()));
    ASSERT_EQ(dlg.picture.FrameCount(), 2u);
    dlg.picture.Draw();
    EXPECT_TRUE(WaitForShot([](const Capture& s) { return s.At(8, 8) == kRed; }));
    EXPECT_TRUE(WaitForShot([](const Capture& s) { return s.At(8, 8) == kBlue; }, 2000))
        << "the first frame must give way after about 100 ms";
}

TEST_F(PictureTest, CanvasIsClearedAtEveryWrap) {
    // Frame 1 paints the left half red, frame 2 the right half blue; both stay (disposal 1).
    Bytes data = GifBuilder()
                     .Screen(16, 16, kPalette)
                     .Control(10, 1)
                     .Image(0, 0, 8, 16, 1)
                     .Control(10, 1)
                     .Image(8, 0, 8, 16, 3)
                     .Trailer()
                     .Bytes();
    ASSERT_TRUE(dlg.picture.LoadFile(Write("halves.gif", data).c_str()));
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    dlg.picture.Draw();
    EXPECT_TRUE(
        WaitForShot([](const Capture& s) { return s.At(4, 8) == kRed && s.At(12, 8) == kBlue; }));
    EXPECT_TRUE(WaitForShot([&](const Capture& s) {
        return s.At(4, 8) == kRed && s.At(12, 8) == face;
    })) << "after the wrap the right half is cleared before frame 1 is drawn again";
}

TEST_F(PictureTest, DisposalMethodsShapeTheCanvasFrameByFrame) {
    // 1: whole screen red, kept. 2: blue square at the top left, restored to what was under it
    // (red) afterwards. 3: green square at the bottom right, its area filled with the
    // background afterwards. 4: black square in the middle, kept.
    Bytes data = GifBuilder()
                     .Screen(16, 16, kPalette)
                     .Control(10, 1)
                     .Image(0, 0, 16, 16, 1)
                     .Control(10, 3)
                     .Image(0, 0, 4, 4, 3)
                     .Control(10, 2)
                     .Image(12, 12, 4, 4, 2)
                     .Control(10, 1)
                     .Image(6, 6, 4, 4, 0)
                     .Trailer()
                     .Bytes();
    ASSERT_TRUE(dlg.picture.LoadFile(Write("dispose.gif", data).c_str()));
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF black = RGB(0, 0, 0);
    // Top left, bottom right, middle, after each of frames 1-4 and 1-2 of the second round.
    const std::vector<std::vector<COLORREF>> expected = {
        {kRed, kRed, kRed},  {kBlue, kRed, kRed}, {kRed, kGreen, kRed},
        {kRed, face, black}, {kRed, kRed, kRed},  {kBlue, kRed, kRed},
    };
    FrameRecorder recorder(dlg.picture, {{1, 1}, {13, 13}, {8, 8}}, expected.size());
    dlg.picture.SetFrameListener(&recorder);
    dlg.picture.Draw();
    ASSERT_TRUE(recorder.Wait());
    dlg.picture.Stop();
    EXPECT_EQ(recorder.m_indices, (std::vector<size_t>{0, 1, 2, 3, 0, 1}));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(recorder.m_pixels[i], expected[i]) << "after frame " << recorder.m_indices[i];
    // What the thread composed is what the window shows.
    dlg.picture.Invalidate(FALSE);
    Capture shot = Shot();
    EXPECT_EQ(shot.At(1, 1), kBlue);
    EXPECT_EQ(shot.At(13, 13), kRed);
}

TEST_F(PictureTest, TransparentPixelsLeaveWhatIsUnderThem) {
    // Frame 2 is a blue cross whose other pixels are the transparent index 2.
    std::vector<std::uint8_t> cross(16 * 16, 2);
    for (int i = 0; i < 16; ++i) cross[8 * 16 + i] = cross[i * 16 + 8] = 3;
    Bytes data = GifBuilder()
                     .Screen(16, 16, kPalette)
                     .Control(10, 1)
                     .Image(0, 0, 16, 16, 1)
                     .Control(10, 1, 2)
                     .ImagePixels(0, 0, 16, 16, cross)
                     .Trailer()
                     .Bytes();
    ASSERT_TRUE(dlg.picture.LoadFile(Write("cross.gif", data).c_str()));
    FrameRecorder recorder(dlg.picture, {{8, 3}, {3, 8}, {2, 2}}, 2);
    dlg.picture.SetFrameListener(&recorder);
    dlg.picture.Draw();
    ASSERT_TRUE(recorder.Wait());
    dlg.picture.Stop();
    EXPECT_EQ(recorder.m_pixels[1], (std::vector<COLORREF>{kBlue, kBlue, kRed}));
}

TEST_F(PictureTest, PaintingWhileTheThreadDrawsShowsWholeFramesOnly) {
    // Full frames of one colour each, drawn back to back without waiting, while the window is
    // painted again and again: every painted picture is one frame, never parts of two.
    const int w = 640, h = 421;
    CWnd& host = testpx::HostWindow();
    const RECT hostRect = host.GetWindowRect();
    host.SetWindowPos(nullptr, 0, 0, 700, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    dlg.SetWindowPos(HWND_TOP, 0, 0, 700, 480, SWP_NOMOVE);
    GifBuilder gif;
    gif.Screen(w, h, kPalette).Compressed(2);
    for (int colour : {1, 2, 3}) {
        std::vector<std::uint8_t> pixels(w * h, static_cast<std::uint8_t>(colour));
        gif.Control(5, 1).ImagePixels(0, 0, w, h, pixels);
    }
    ASSERT_TRUE(dlg.picture.LoadFile(Write("solid.gif", gif.Trailer().Bytes()).c_str()));
    ASSERT_EQ(ClientSize().cx, w);
    FrameRecorder recorder(dlg.picture, {}, 1000000);
    dlg.picture.SetFrameListener(&recorder);
    dlg.picture.Draw();
    int torn = 0;
    std::set<COLORREF> seen;
    for (int paint = 0; paint < 400; ++paint) {
        ::RedrawWindow(dlg.picture, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        // The thread copies row by row: a torn paint differs down a column.
        Capture shot(dlg.picture);
        const COLORREF first = shot.At(w / 2, 0);
        seen.insert(first);
        for (int y = 1; y < h; ++y) {
            if (shot.At(w / 2, y) != first) {
                ++torn;
                break;
            }
        }
    }
    dlg.picture.Stop();
    host.SetWindowPos(nullptr, 0, 0, hostRect.right - hostRect.left, hostRect.bottom - hostRect.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(torn, 0) << "paints showing two frames at once";
    EXPECT_GE(seen.size(), 2u) << "the frames changed while painting";
    // Each paint shows one of the frames, or the cleared canvas before the first.
    const COLORREF cleared = ::GetSysColor(COLOR_MENU);
    for (COLORREF c : seen)
        EXPECT_TRUE(c == kRed || c == kGreen || c == kBlue || c == cleared) << std::hex << c;
}

TEST_F(PictureTest, LongAnimationPlaysEveryFrameInOrder) {
    // 783 full frames of 640 x 421, each of its own colour, in about 800 KB: far more frames
    // than could be kept decoded. Every frame comes, in order, with its own pixels.
    const int w = 640, h = 421, count = 783;
    auto colour = [](int i) { return Rgb{std::uint8_t(i & 0xFF), std::uint8_t(i >> 8), 77}; };
    GifBuilder gif;
    gif.Screen(w, h, {}).Application().Compressed(2);
    const std::vector<std::uint8_t> pixels(static_cast<size_t>(w) * h, 1);
    for (int i = 0; i < count; ++i)
        gif.Control(10, 1).ImagePixels(0, 0, w, h, pixels, {{0, 0, 0}, colour(i)});
    const Bytes data = gif.Trailer().Bytes();
    dlg.SetWindowPos(HWND_TOP, 0, 0, 700, 480, SWP_NOMOVE);
    ASSERT_TRUE(dlg.picture.LoadFile(Write("long.gif", data).c_str()));
    ASSERT_EQ(dlg.picture.FrameCount(), static_cast<size_t>(count));
    FrameRecorder recorder(dlg.picture, {{w - 1, h - 1}, {w / 2, 0}}, count + 2);
    dlg.picture.SetFrameListener(&recorder);
    dlg.picture.Draw();
    ASSERT_TRUE(recorder.Wait(60000));
    dlg.picture.Stop();
    for (int i = 0; i < count + 2; ++i) {
        const Rgb c = colour(i % count);
        ASSERT_EQ(recorder.m_indices[i], static_cast<size_t>(i % count));
        ASSERT_EQ(recorder.m_pixels[i][0], RGB(c.r, c.g, c.b)) << "frame " << i;
        ASSERT_EQ(recorder.m_pixels[i][1], RGB(c.r, c.g, c.b)) << "frame " << i;
    }
}

TEST_F(PictureTest, AnimationThreadUsesNoComObject) {
    // The frames are decoded and composed in plain memory on the animation thread, which never
    // joins a COM apartment; the dialog's thread may even leave its own while the animation
    // plays.
    ASSERT_TRUE(dlg.picture.LoadFile(Write("rgb.gif", SolidFrames({1, 2, 3}, 5)).c_str()));
    EXPECT_FALSE(dlg.picture.HasStillPicture());
    ::CoUninitialize();
    FrameRecorder recorder(dlg.picture, {{8, 8}}, 4);
    dlg.picture.SetFrameListener(&recorder);
    dlg.picture.Draw();
    const bool recorded = recorder.Wait();
    dlg.picture.Stop();
    ::CoInitialize(nullptr);
    ASSERT_TRUE(recorded);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(recorder.m_threads[i], ::GetCurrentThreadId());
        EXPECT_EQ(recorder.m_apartments[i], CO_E_NOTINITIALIZED) << "frame " << i;
    }
    EXPECT_EQ(recorder.m_pixels[0][0], kRed);
    EXPECT_EQ(recorder.m_pixels[1][0], kGreen);
    EXPECT_EQ(recorder.m_pixels[2][0], kBlue);
}

TEST_F(PictureTest, FramesDecodeAsTheSystemDecoderReadsThem) {
    // Loads `still` (a one-frame GIF: the system's OLE decoder) and `twice` (the same frame
    // twice: the control's decoder) and counts the canvas pixels that differ after the frame.
    auto differing = [&](const std::string& name, const Bytes& still, const Bytes& twice) {
        EXPECT_TRUE(dlg.picture.LoadFile(Write("still.gif", still).c_str())) << name;
        EXPECT_TRUE(dlg.picture.Draw()) << name;
        const SIZE size = dlg.picture.PictureSize();
        std::vector<COLORREF> system;
        std::vector<POINT> all;
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                system.push_back(dlg.picture.CanvasPixel(x, y));
                all.push_back(POINT{x, y});
            }
        }
        EXPECT_TRUE(dlg.picture.LoadFile(Write("twice.gif", twice).c_str())) << name;
        FrameRecorder recorder(dlg.picture, all, 1);
        dlg.picture.SetFrameListener(&recorder);
        dlg.picture.Draw();
        const bool recorded = recorder.Wait();
        dlg.picture.Stop();
        dlg.picture.SetFrameListener(nullptr);
        if (!recorded || system.empty()) return -1;
        int differ = 0;
        for (size_t i = 0; i < system.size(); ++i) differ += system[i] != recorder.m_pixels[0][i];
        return differ;
    };

    // Each image, once as a one-frame GIF (the system's OLE decoder) and once as the first
    // frame of an animation (the control's own decoder): the canvases must be equal.
    const std::vector<Rgb> many = [] {
        std::vector<Rgb> colors;
        for (int i = 0; i < 256; ++i)
            colors.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
        return colors;
    }();
    auto noise = [](int n, int colors) {
        std::vector<std::uint8_t> pixels(n);
        unsigned x = 12345;
        for (auto& p : pixels)
            p = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16) % colors;
        return pixels;
    };
    struct Case {
        const char* name;
        int codeSize;  // 0: literal codes
        bool clearWhenFull, interlaced, local;
        int transparent;
        std::vector<Rgb> colors;
    } cases[] = {
        {"literal codes", 0, true, false, false, -1, kPalette},
        {"2-bit codes growing to 12 bits", 2, true, false, false, -1, kPalette},
        {"full table kept to the end", 2, false, false, false, -1, kPalette},
        {"8-bit codes", 8, true, false, false, -1, many},
        {"interlaced", 4, true, true, false, -1, std::vector<Rgb>(many.begin(), many.begin() + 16)},
        {"local table, transparency", 3, true, false, true, 5,
         std::vector<Rgb>(many.begin(), many.begin() + 8)},
    };
    const int w = 97, h = 61;
    for (const Case& c : cases) {
        const auto pixels = noise(w * h, static_cast<int>(c.colors.size()));
        GifBuilder image;
        if (c.codeSize) image.Compressed(c.codeSize, c.clearWhenFull);
        if (c.interlaced) image.Interlaced();
        image.Control(10, 1, c.transparent)
            .ImagePixels(0, 0, w, h, pixels, c.local ? c.colors : std::vector<Rgb>{});
        const std::vector<Rgb> global = c.local ? std::vector<Rgb>{} : c.colors;
        const Bytes still = GifBuilder().Screen(w, h, global).Raw(image.Bytes()).Trailer().Bytes();
        const Bytes twice = GifBuilder()
                                .Screen(w, h, global)
                                .Raw(image.Bytes())
                                .Raw(image.Bytes())
                                .Trailer()
                                .Bytes();

        EXPECT_EQ(differing(c.name, still, twice), 0) << c.name;
    }

    // Every frame of the sample skin's animation, which another encoder made.
    std::ifstream file("..\\..\\skin\\data\\game_pic.gif", std::ios::binary);
    const Bytes sample((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    controls::gif::BlockParser parser(sample.data(), sample.size());
    ASSERT_TRUE(parser.ReadScreen());
    controls::gif::Frame frame;
    int frames = 0;
    while (parser.ExtractFrame(frame)) {
        Bytes still(parser.FrameStreamSize(frame));
        parser.WriteFrameStream(frame, still.data());
        // Kept on the canvas (disposal 1), so that nothing is cleared before it is drawn.
        if (still[parser.Screen().colorTableSize + 13 + 1] == 0xF9)
            still[parser.Screen().colorTableSize + 13 + 3] = static_cast<std::uint8_t>(
                (still[parser.Screen().colorTableSize + 13 + 3] & ~0x1C) | 0x04);
        Bytes twice(still.begin(), still.end() - 1);
        twice.insert(twice.end(), still.begin() + 13 + parser.Screen().colorTableSize, still.end());
        EXPECT_EQ(differing("sample frame " + std::to_string(frames), still, twice), 0);
        ++frames;
    }
    EXPECT_GT(frames, 1);
}

TEST_F(PictureTest, AnimatedGifOfWhichOneFrameDecodesShowsOnlyTheClearedCanvas) {
    // The second frame's image data is not LZW a decoder accepts (code size 12).
    Bytes data = GifBuilder()
                     .Screen(16, 16, kPalette)
                     .Control(10, 1)
                     .Image(0, 0, 16, 16, 1)
                     .Control(10, 1)
                     .Raw({0x2C, 0, 0, 0, 0, 16, 0, 16, 0, 0, 12, 2, 0xFF, 0xFF, 0})
                     .Trailer()
                     .Bytes();
    ASSERT_TRUE(dlg.picture.LoadFile(Write("half.gif", data).c_str()));
    EXPECT_EQ(dlg.picture.FrameCount(), 1u);
    EXPECT_FALSE(dlg.picture.Draw());
    EXPECT_FALSE(dlg.picture.IsPlaying());
    dlg.picture.Invalidate(FALSE);
    Capture shot = Shot();
    EXPECT_EQ(shot.At(8, 8), ::GetSysColor(COLOR_MENU));
}

TEST_F(PictureTest, StartAndStopAThousandTimesLeaksNothing) {
    ASSERT_TRUE(dlg.picture.LoadFile(Write("loop.gif", SolidFrames({1, 2, 3}, 0)).c_str()));
    // One round first, so that anything made once per process exists already.
    dlg.picture.Draw();
    dlg.picture.Stop();
    const int threads = ThreadCount();
    const ULONG_PTR handles = HandleMark();
    for (int i = 0; i < 1000; ++i) {
        dlg.picture.Draw();
        if (i % 100 == 0) Pump(5);
        dlg.picture.Stop();
    }
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(HandleMark(), handles);
    // The animation still works afterwards.
    dlg.picture.Draw();
    EXPECT_TRUE(WaitForShot([](const Capture& s) { return s.At(8, 8) == kGreen; }));
}

TEST_F(PictureTest, LoadingAgainWhilePlayingStopsTheOldAnimation) {
    const int threads = ThreadCount();
    ASSERT_TRUE(dlg.picture.LoadFile(Write("first.gif", SolidFrames({1, 2}, 5)).c_str()));
    dlg.picture.Draw();
    ASSERT_TRUE(dlg.picture.LoadFile(Write("second.gif", SolidFrames({3, 2, 1}, 5)).c_str()));
    EXPECT_FALSE(dlg.picture.IsPlaying());
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(dlg.picture.FrameCount(), 3u);
}

TEST_F(PictureTest, DestroyingWhilePlayingEndsTheThread) {
    const int threads = ThreadCount();
    const ULONG_PTR handles = HandleMark();
    for (int round = 0; round < 20; ++round) {
        PictureDialog other;
        ASSERT_TRUE(other.Create(IDD_TEST_PICTURE, &testpx::HostWindow()));
        other.ShowWindow(SW_SHOW);
        ASSERT_TRUE(other.picture.LoadFile(Write("play.gif", SolidFrames({1, 2, 3}, 0)).c_str()));
        other.picture.Draw();
        Pump(round % 5);
        if (round % 2) {
            other.DestroyWindow();  // the window goes first, the object at the end of scope
            EXPECT_FALSE(other.picture.IsPlaying());
        }
    }
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(HandleMark(), handles);
}

TEST_F(PictureTest, UnloadWhilePlayingEmptiesTheControl) {
    ASSERT_TRUE(dlg.picture.LoadFile(Write("u.gif", SolidFrames({1, 2, 3}, 0)).c_str()));
    dlg.picture.Draw();
    Pump(30);
    dlg.picture.Unload();
    EXPECT_FALSE(dlg.picture.IsPlaying());
    EXPECT_FALSE(dlg.picture.HasCanvas());
    EXPECT_EQ(dlg.picture.FrameCount(), 0u);
    EXPECT_FALSE(dlg.picture.Draw());
    dlg.picture.Invalidate(TRUE);
    Pump(30);  // painting an empty control copies nothing and does not fail
}

TEST_F(PictureTest, FilesAboveTheCapAreRefusedBeforeReading) {
    // A picture already loaded stays: the file is refused before anything is read or unloaded.
    ASSERT_TRUE(dlg.picture.LoadFile(Write("a.gif", SolidFrames({1, 2}, 10)).c_str()));
    const Bytes small = SolidFrames({3, 1}, 10);
    auto sized = [&](const char* name, LONGLONG size) {
        const std::string path = Write(name, small);
        HANDLE file =
            ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = size;
        ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
        ::CloseHandle(file);
        return path;
    };
    const LONGLONG cap = 64ll * 1024 * 1024;
    EXPECT_FALSE(dlg.picture.LoadFile(sized("over.gif", cap + 1).c_str()));
    EXPECT_EQ(dlg.picture.FrameCount(), 2u);
    EXPECT_TRUE(dlg.picture.HasCanvas());
    EXPECT_FALSE(dlg.picture.LoadFile(sized("huge.gif", 5ll * 1024 * 1024 * 1024).c_str()));
    EXPECT_EQ(dlg.picture.FrameCount(), 2u);
    // A file of exactly the cap (the GIF, then zeros) is read and loaded.
    EXPECT_TRUE(dlg.picture.LoadFile(sized("cap.gif", cap).c_str()));
    EXPECT_EQ(dlg.picture.FrameCount(), 2u);
}

TEST_F(PictureTest, NoGdiObjectOutlivesItsPicture) {
    const std::string animated = Write("gdi.gif", SolidFrames({1, 2, 3}, 0));
    const std::string still = folder.Write(
        "gdi.bmp", testpx::BitmapFile(30, 20, [](int, int) { return RGB(0, 160, 0); }));
    auto cycle = [&] {
        PictureDialog other;
        ASSERT_TRUE(other.Create(IDD_TEST_PICTURE, &testpx::HostWindow()));
        other.ShowWindow(SW_SHOW);
        ASSERT_TRUE(other.picture.LoadFile(animated.c_str()));
        other.picture.Draw();
        Pump(5);
        ASSERT_TRUE(other.picture.LoadFile(still.c_str()));
        other.picture.Draw();
        other.picture.UpdateWindow();
        ASSERT_TRUE(other.picture.LoadFile(animated.c_str()));
        other.picture.Draw();
        Pump(5);
        other.picture.Unload();
        ASSERT_TRUE(other.picture.LoadFile(animated.c_str()));
        other.picture.Draw();
        other.DestroyWindow();
    };
    // Anything made once per process, and the system's cache of window DCs (Wine keeps a few
    // more after the second window), exist from here on.
    for (int i = 0; i < 3; ++i) cycle();
    Pump(50);
    ASSERT_TRUE(testgdi::MeasureSeesOneObject()) << "the count must see this process's objects";
    const int before = testgdi::GdiObjects();
    for (int i = 0; i < 30; ++i) cycle();
    Pump(50);
    EXPECT_EQ(testgdi::GdiObjects(), before);
}

}  // namespace
