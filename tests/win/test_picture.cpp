// The picture control on a real dialog: still pictures, animated GIFs, the animation thread's
// start and stop, and damaged files. What the control shows is read back from the screen.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../unit/support/GifBuilder.h"
#include "PixelCapture.h"
#include "controls/PictureEx.h"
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

class PictureDialog : public CDialog {
  public:
    PictureDialog() : CDialog(IDD_TEST_PICTURE) {}
    CPictureEx picture;

  protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_TEST_PICTURE, picture); }
};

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

TEST_F(PictureTest, DisposalRestoresBackgroundOrPreviousPixels) {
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
    dlg.picture.Draw();
    EXPECT_TRUE(WaitForShot([](const Capture& s) { return s.At(1, 1) == kBlue; }));
    EXPECT_TRUE(WaitForShot([](const Capture& s) { return s.At(13, 13) == kGreen; }));
    Capture third = Shot();
    if (third.At(13, 13) == kGreen) {
        EXPECT_EQ(third.At(1, 1), kRed) << "frame 2 restored";
    }
    EXPECT_TRUE(WaitForShot([&](const Capture& s) {
        return s.At(8, 8) == RGB(0, 0, 0) && s.At(13, 13) == face && s.At(1, 1) == kRed;
    })) << "frame 3 disposed to the background, frame 2 to the red under it";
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

}  // namespace
