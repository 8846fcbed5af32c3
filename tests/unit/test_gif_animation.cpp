#include "controls/portable/GifAnimation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/GifBuilder.h"

namespace {

using controls::gif::Animation;
using controls::gif::Area;
using controls::gif::Canvas;
using controls::gif::Frame;
using controls::gif::MakePixel;
using controls::gif::Pixel;
using controls::gif::SplitFrames;
using testgif::GifBuilder;
using testgif::Rgb;
using Bytes = std::vector<std::uint8_t>;

const std::vector<Rgb> kFour = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const Pixel kBlack = MakePixel(0, 0, 0);
const Pixel kRed = MakePixel(255, 0, 0);
const Pixel kGreen = MakePixel(0, 255, 0);
const Pixel kBlue = MakePixel(0, 0, 255);
const Pixel kFill = MakePixel(1, 2, 3);
const Pixel kBack = MakePixel(9, 9, 9);

Pixel ToPixel(const Rgb& c) {
    return MakePixel(c.r, c.g, c.b);
}

// A palette of `count` distinct colours.
std::vector<Rgb> Palette(int count) {
    std::vector<Rgb> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back({std::uint8_t(i * 37 + 1), std::uint8_t(255 - i), std::uint8_t(i * 5)});
    return colors;
}

std::vector<std::uint8_t> Noise(std::size_t count, int colors, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(count);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % colors);
    return pixels;
}

controls::gif::Split SplitOf(const Bytes& data) {
    return SplitFrames(data.data(), data.size());
}

// Draws the only frame of `data` on a canvas of its logical screen filled with kFill.
Canvas DrawOnly(const Bytes& data, bool* complete = nullptr) {
    auto split = SplitOf(data);
    Canvas canvas(split.screen.width, split.screen.height, kFill);
    EXPECT_EQ(split.drawable.size(), 1u);
    if (split.drawable.empty()) return canvas;
    bool drawn = canvas.DrawFrame(data.data(), data.size(), split.screen, split.drawable[0]);
    if (complete) *complete = drawn;
    return canvas;
}

TEST(GifDecode, EveryPixelOfEveryEncodingComesBack) {
    struct Case {
        std::string name;
        int width, height, colors;
        int minCodeSize;  // 0: the builder's literal codes
        bool clearWhenFull, interlaced, local;
    } cases[] = {
        {"literal codes", 40, 30, 4, 0, true, false, false},
        {"literal codes, interlaced", 13, 17, 4, 0, true, true, false},
        {"2-bit codes growing to 12", 200, 150, 4, 2, true, false, false},
        {"full table kept to the end", 300, 200, 4, 2, false, false, false},
        {"8-bit codes, 256 colours", 120, 100, 256, 8, true, false, false},
        {"8-bit codes, table kept", 160, 160, 256, 8, false, false, false},
        {"1-bit codes", 64, 9, 2, 1, true, false, false},
        {"11-bit codes", 20, 20, 256, 11, true, false, false},
        {"interlaced, local colours", 31, 19, 16, 4, true, true, true},
        {"interlaced, fewer than 8 rows", 5, 3, 4, 2, true, true, false},
        {"one pixel", 1, 1, 4, 2, true, false, false},
    };
    for (const Case& c : cases) {
        const std::vector<Rgb> palette = Palette(c.colors);
        const auto pixels = Noise(static_cast<std::size_t>(c.width) * c.height, c.colors, 7);
        GifBuilder gif;
        gif.Screen(c.width, c.height, c.local ? std::vector<Rgb>{} : palette);
        if (c.minCodeSize) gif.Compressed(c.minCodeSize, c.clearWhenFull);
        if (c.interlaced) gif.Interlaced();
        gif.ImagePixels(0, 0, c.width, c.height, pixels, c.local ? palette : std::vector<Rgb>{});
        const Bytes data = gif.Trailer().Bytes();
        bool complete = false;
        Canvas canvas = DrawOnly(data, &complete);
        EXPECT_TRUE(complete) << c.name;
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong += canvas.At(x, y) != ToPixel(palette[pixels[y * c.width + x]]);
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(GifDecode, TransparentOutsideAndUnknownPixelsAreLeft) {
    // A 4 x 2 frame at (2, 1) on a 5 x 3 screen with the index 1 (green) transparent; index 3
    // lies beyond the two-entry local table; the last column falls outside the screen.
    const Bytes data =
        GifBuilder()
            .Screen(5, 3, kFour)
            .Control(0, 0, 1)
            .ImagePixels(2, 1, 4, 2, {0, 1, 0, 0, 3, 0, 1, 0}, {{255, 0, 0}, {0, 255, 0}})
            .Trailer()
            .Bytes();
    Canvas canvas = DrawOnly(data);
    const Pixel r = kRed, f = kFill;
    const std::vector<Pixel> expected = {f, f, f, f, f,  //
                                         f, f, r, f, r,  //
                                         f, f, f, r, f};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(canvas.At(x, y), expected[y * 5 + x]) << x << "," << y;
    EXPECT_EQ(canvas.TakeChanged().left, 2);
}

TEST(GifDecode, DamagedDataStopsWhereItBreaks) {
    const auto pixels = Noise(60 * 40, 4, 3);
    const Bytes whole = GifBuilder()
                            .Screen(60, 40, kFour)
                            .Compressed(2)
                            .ImagePixels(0, 0, 60, 40, pixels)
                            .Trailer()
                            .Bytes();
    const Frame frame = SplitOf(whole).drawable.at(0);
    const auto screen = SplitOf(whole).screen;
    // Cut anywhere inside the image data: never a read past the end, never a complete frame,
    // and the rows before the cut are already drawn.
    const std::size_t dataStart = frame.imageOffset + 10;
    // (The last five bytes hold at most the end code, part of the last code, a sub-block size,
    // the terminator and the trailer.)
    for (std::size_t cut = dataStart; cut <= whole.size() - 5; ++cut) {
        Canvas canvas(60, 40, kFill);
        Bytes shorter(whole.begin(), whole.begin() + cut);
        EXPECT_FALSE(canvas.DrawFrame(shorter.data(), shorter.size(), screen, frame)) << cut;
        if (cut == whole.size() - 40) {
            EXPECT_NE(canvas.At(0, 0), kFill);
        }
    }
    struct Case {
        const char* name;
        Bytes lzw;  // code size byte and sub-blocks
    } cases[] = {
        // 3-bit codes: clear (4), a root (1), then 7 (beyond the table) or 5 (end); or clear
        // and 6 (a first code that is not a root).
        {"code beyond the table", {2, 2, 0xCC, 0x01, 0}},
        {"end before the last pixel", {2, 2, 0x4C, 0x01, 0}},
        {"first code not a root", {2, 1, 0x34, 0}},
        {"no data at all", {2, 0}},
    };
    for (const Case& c : cases) {
        Bytes data = GifBuilder()
                         .Screen(2, 2, kFour)
                         .Raw({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0})
                         .Raw(c.lzw)
                         .Trailer()
                         .Bytes();
        auto split = SplitOf(data);
        ASSERT_EQ(split.drawable.size(), 1u) << c.name;
        Canvas canvas(2, 2, kFill);
        EXPECT_FALSE(canvas.DrawFrame(data.data(), data.size(), split.screen, split.drawable[0]))
            << c.name;
    }
}

TEST(GifFrames, OnlyDrawableFramesAreKept) {
    const Bytes image = GifBuilder().Image(0, 0, 2, 2, 1).Bytes();
    struct Case {
        const char* name;
        Bytes data;
        std::size_t frames, drawable;
    } cases[] = {
        {"two images", GifBuilder().Screen(2, 2, kFour).Raw(image).Raw(image).Trailer().Bytes(), 2,
         2},
        {"plain text is not drawn",
         GifBuilder().Screen(2, 2, kFour).Raw(image).PlainText("hi").Raw(image).Trailer().Bytes(),
         3, 2},
        {"no colour table anywhere",
         GifBuilder().Screen(2, 2, {}).Raw(image).Raw(image).Trailer().Bytes(), 2, 0},
        {"only a local table",
         GifBuilder().Screen(2, 2, {}).Raw(image).Image(0, 0, 2, 2, 1, kFour).Trailer().Bytes(), 2,
         1},
        {"code size 12 and 0",
         GifBuilder()
             .Screen(2, 2, kFour)
             .Raw({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 12, 1, 0, 0})
             .Raw({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 1, 0, 0})
             .Raw(image)
             .Trailer()
             .Bytes(),
         3, 1},
        {"frame of 65535 x 65535",
         GifBuilder()
             .Screen(2, 2, kFour)
             .Raw({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 1, 0, 0})
             .Raw(image)
             .Trailer()
             .Bytes(),
         2, 1},
        {"damaged header", {'G', 'I', 'F', '8', '9', 'a', 1}, 0, 0},
    };
    for (const Case& c : cases) {
        auto split = SplitOf(c.data);
        EXPECT_EQ(split.frames, c.frames) << c.name;
        EXPECT_EQ(split.drawable.size(), c.drawable) << c.name;
    }
}

// Frames of the disposal table below: 1 whole screen red, kept; 2 blue square at the top left,
// restored afterwards; 3 green square at the bottom right, cleared to the background
// afterwards; 4 black square in the middle, kept.
Bytes DisposalGif() {
    return GifBuilder()
        .Screen(8, 8, kFour)
        .Control(10, 1)
        .Image(0, 0, 8, 8, 1)
        .Control(10, 3)
        .Image(0, 0, 2, 2, 3)
        .Control(10, 2)
        .Image(6, 6, 2, 2, 2)
        .Control(10, 1)
        .Image(3, 3, 2, 2, 0)
        .Trailer()
        .Bytes();
}

Animation Play(const Bytes& data) {
    auto split = SplitOf(data);
    return Animation(data, split.screen, split.drawable, kFill, kBack);
}

TEST(GifAnimation, DisposalMethodsOnEveryStep) {
    Animation animation = Play(DisposalGif());
    ASSERT_EQ(animation.Count(), 4u);
    const Canvas& c = animation.Picture();
    struct Step {
        Pixel topLeft, middle, bottomRight;
    } steps[] = {
        {kRed, kRed, kRed},     // frame 1
        {kBlue, kRed, kRed},    // frame 2 over it
        {kRed, kRed, kGreen},   // frame 2 restored to the red under it, frame 3 drawn
        {kRed, kBlack, kBack},  // frame 3 cleared, frame 4 drawn
        {kRed, kRed, kRed},     // wrap: all background, then frame 1 again
        {kBlue, kRed, kRed},
    };
    animation.Resume();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        if (i > 0) animation.Advance();
        ASSERT_TRUE(animation.DrawCurrent()) << i;
        EXPECT_EQ(c.At(0, 0), steps[i].topLeft) << "step " << i;
        EXPECT_EQ(c.At(3, 3), steps[i].middle) << "step " << i;
        EXPECT_EQ(c.At(7, 7), steps[i].bottomRight) << "step " << i;
    }
}

TEST(GifAnimation, WrapClearsTheWholeCanvas) {
    // Left half red, right half blue, both kept: after the wrap the right half is background
    // until frame 2 comes again.
    const Bytes data = GifBuilder()
                           .Screen(8, 4, kFour)
                           .Control(10, 1)
                           .Image(0, 0, 4, 4, 1)
                           .Control(10, 1)
                           .Image(4, 0, 4, 4, 3)
                           .Trailer()
                           .Bytes();
    Animation animation = Play(data);
    const Canvas& c = animation.Picture();
    EXPECT_EQ(c.At(6, 1), kFill) << "the canvas starts in its initial colour";
    animation.DrawCurrent();
    animation.Advance();
    animation.DrawCurrent();
    EXPECT_EQ(c.At(6, 1), kBlue);
    animation.Advance();
    EXPECT_EQ(animation.Current(), 0u);
    EXPECT_EQ(c.At(6, 1), kBack);
    EXPECT_EQ(c.At(1, 1), kBack);
    animation.DrawCurrent();
    EXPECT_EQ(c.At(1, 1), kRed);
    EXPECT_EQ(c.At(6, 1), kBack);
}

TEST(GifAnimation, ResumeDisposesTheFrameAStoppedRunLeft) {
    Animation animation = Play(DisposalGif());
    const Canvas& c = animation.Picture();
    animation.DrawCurrent();
    animation.Advance();
    animation.DrawCurrent();  // frame 2, blue, to be restored
    ASSERT_EQ(c.At(0, 0), kBlue);
    animation.Resume();  // stopped during its wait, then started again
    EXPECT_EQ(c.At(0, 0), kRed);
    EXPECT_EQ(animation.Current(), 1u) << "the same frame is shown again";
    animation.Resume();
    EXPECT_EQ(c.At(0, 0), kRed) << "nothing saved, nothing restored";
}

TEST(GifAnimation, ChangedAreaCoversWhatMoved) {
    Animation animation = Play(DisposalGif());
    Canvas& c = animation.Picture();
    animation.DrawCurrent();
    Area all = c.TakeChanged();
    EXPECT_EQ(all.right, 8);
    EXPECT_EQ(all.bottom, 8);
    EXPECT_TRUE(c.TakeChanged().Empty());
    animation.Advance();
    animation.DrawCurrent();  // frame 2 at the top left
    Area second = c.TakeChanged();
    EXPECT_EQ(second.left, 0);
    EXPECT_EQ(second.right, 2);
    EXPECT_EQ(second.bottom, 2);
    animation.Advance();      // restores the top left
    animation.DrawCurrent();  // frame 3 at the bottom right
    Area third = c.TakeChanged();
    EXPECT_EQ(third.left, 0);
    EXPECT_EQ(third.top, 0);
    EXPECT_EQ(third.right, 8);
    EXPECT_EQ(third.bottom, 8);
}

TEST(GifAnimation, ManyFramesPlayInOrderOnOneCanvas) {
    // 783 frames, each a full screen of its own colour: every frame comes in turn, twice.
    GifBuilder gif;
    gif.Screen(64, 42, {}).Compressed(2);
    std::vector<Rgb> colors;
    for (int i = 0; i < 783; ++i) {
        Rgb c{std::uint8_t(i & 0xFF), std::uint8_t(i >> 8), 77};
        gif.Control(5, 1).ImagePixels(0, 0, 64, 42, std::vector<std::uint8_t>(64 * 42, 1),
                                      {{0, 0, 0}, c});
        colors.push_back(c);
    }
    const Bytes data = gif.Trailer().Bytes();
    Animation animation = Play(data);
    ASSERT_EQ(animation.Count(), 783u);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < 783; ++i) {
            ASSERT_EQ(animation.Current(), i);
            ASSERT_TRUE(animation.DrawCurrent());
            ASSERT_EQ(animation.Picture().At(63, 41), ToPixel(colors[i])) << i;
            animation.Advance();
        }
    }
}

}  // namespace
