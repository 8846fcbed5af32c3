#include "app/portable/Resample.h"

#include <cstdint>
#include <gtest/gtest.h>

#include <vector>

namespace {

using scale::Image;

Image Filled(int width, int height, std::uint32_t argb) {
    return Image{width, height,
                 std::vector<std::uint32_t>(static_cast<size_t>(width) * height, argb)};
}

std::uint32_t At(const Image& image, int x, int y) {
    return image.pixels[static_cast<size_t>(y) * image.width + x];
}

// A small login background: an opaque panel with a soft edge, a hole in its middle, a
// transparent margin and transparent pixels whose colour (green) must never show.
Image Background() {
    Image image = Filled(9, 7, 0x0000FF00);
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 8; ++x) image.pixels[static_cast<size_t>(y) * 9 + x] = 0xFFC08040;
    image.pixels[3 * 9 + 4] = 0x0000FF00;  // the hole
    image.pixels[1 * 9 + 1] = 0x40C08040;  // a translucent corner
    image.pixels[5 * 9 + 7] = 0x01C08040;  // barely visible, but visible
    return image;
}

const int kPercents[] = {125, 150, 175, 200, 250, 300};

int Scaled(int size, int percent) {
    return (size * percent + 50) / 100;
}

TEST(Resample, SizesAndRefusals) {
    const Image source = Filled(30, 24, 0xFF102030);
    const Image twice = scale::Resample(source, 60, 48);
    EXPECT_EQ(twice.width, 60);
    EXPECT_EQ(twice.height, 48);
    EXPECT_EQ(twice.pixels.size(), 60u * 48u);
    // The same size is the same image.
    EXPECT_EQ(scale::Resample(Background(), 9, 7).pixels, Background().pixels);

    EXPECT_TRUE(scale::Resample(Image{}, 10, 10).Empty());
    EXPECT_TRUE(scale::Resample(source, 0, 48).Empty());
    EXPECT_TRUE(scale::Resample(source, 60, -1).Empty());
    // Beyond what a 32-bit process can hold: refused, not attempted.
    EXPECT_TRUE(scale::Resample(source, scale::kMaxSide + 1, 10).Empty());
    EXPECT_TRUE(scale::Resample(source, 10000, 10000).Empty());
    // Pixels that do not match the size are not read.
    Image broken = source;
    broken.pixels.resize(10);
    EXPECT_TRUE(scale::Resample(broken, 60, 48).Empty());
}

TEST(Resample, FlatColourStaysExactlyThatColour) {
    for (std::uint32_t colour : {0xFF102030u, 0xFFFFFFFFu, 0xFF000000u, 0x80C86432u}) {
        for (int percent : kPercents) {
            const Image result =
                scale::Resample(Filled(7, 5, colour), Scaled(7, percent), Scaled(5, percent));
            for (std::uint32_t pixel : result.pixels)
                ASSERT_EQ(pixel, colour) << std::hex << colour << std::dec << " at " << percent;
        }
    }
}

TEST(Resample, HolesStayHolesAndNothingVisibleBecomesOne) {
    const Image source = Background();
    for (int percent : kPercents) {
        const Image result =
            scale::Resample(source, Scaled(source.width, percent), Scaled(source.height, percent));
        for (int y = 0; y < result.height; ++y) {
            for (int x = 0; x < result.width; ++x) {
                // The source pixel under the centre of this one.
                const int sx = (2 * x + 1) * source.width / (2 * result.width);
                const int sy = (2 * y + 1) * source.height / (2 * result.height);
                const bool hole = (At(source, sx, sy) >> 24) == 0;
                const std::uint32_t pixel = At(result, x, y);
                ASSERT_EQ((pixel >> 24) == 0, hole) << x << "," << y << " at " << percent;
                // A hole is nothing at all; a visible pixel has the panel's colour only: the
                // green of the transparent pixels never bleeds into it.
                if (hole)
                    ASSERT_EQ(pixel, 0u);
                else
                    ASSERT_EQ(pixel & 0x00FFFFFF, 0x00C08040u)
                        << x << "," << y << " at " << percent;
            }
        }
    }
}

TEST(Resample, AtTwiceTheSizeEachPixelBecomesTwoByTwoInShape) {
    const Image source = Background();
    const Image result = scale::Resample(source, 18, 14);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(At(result, x, y) >> 24 == 0, At(source, x / 2, y / 2) >> 24 == 0)
                << x << "," << y;
    // Partial alpha is filtered, not copied: the translucent corner blends into the panel.
    const std::uint32_t corner = At(result, 3, 3) >> 24;
    EXPECT_GT(corner, 0x40u);
    EXPECT_LT(corner, 0xFFu);
}

TEST(Resample, SmoothBetweenPixelsWithoutOvershoot) {
    // Black then white: an enlarged edge passes through greys, none darker than black or
    // lighter than white, in order.
    Image edge = Filled(4, 1, 0xFF000000);
    edge.pixels[2] = edge.pixels[3] = 0xFFFFFFFF;
    const Image result = scale::Resample(edge, 12, 1);
    int greys = 0;
    std::uint32_t previous = 0;
    for (std::uint32_t pixel : result.pixels) {
        const std::uint32_t red = (pixel >> 16) & 0xFF;
        EXPECT_EQ(pixel >> 24, 0xFFu);
        EXPECT_EQ(red, pixel & 0xFF);  // still grey
        EXPECT_GE(red, previous);
        previous = red;
        if (red > 0 && red < 255) ++greys;
    }
    EXPECT_GE(greys, 2);  // a pixel copy would give none
    EXPECT_EQ(result.pixels.front(), 0xFF000000u);
    EXPECT_EQ(result.pixels.back(), 0xFFFFFFFFu);
}

TEST(ResampleKeyed, KeyPixelsStayExactlyTheKeyAndLendNoColour) {
    const std::uint32_t key = 0x00FF00;
    // A white face with key-coloured corners, as a round button would have.
    Image face = Filled(6, 4, 0x00FFFFFF);  // no alpha: a bitmap's pixels
    for (int i : {0, 5, 18, 23}) face.pixels[static_cast<size_t>(i)] = key;
    for (int percent : kPercents) {
        const int width = Scaled(6, percent), height = Scaled(4, percent);
        const Image result = scale::ResampleKeyed(face, width, height, key);
        ASSERT_EQ(result.width, width);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int sx = (2 * x + 1) * 6 / (2 * width), sy = (2 * y + 1) * 4 / (2 * height);
                const bool keyed = (At(face, sx, sy) & 0xFFFFFF) == key;
                ASSERT_EQ(At(result, x, y), keyed ? 0xFF00FF00u : 0xFFFFFFFFu)
                    << x << "," << y << " at " << percent;
            }
        }
    }
}

TEST(ResampleKeyed, AFilteredColourNeverLandsOnTheKey) {
    // Near-key greens beside a darker green: the filter's overshoot clamps toward (0, 255, 0).
    const std::uint32_t key = 0x00FF00;
    Image face = Filled(8, 1, 0x0000FE00);  // (0, 254, 0): one step off the key
    face.pixels[0] = face.pixels[7] = 0x00FF00;
    face.pixels[3] = face.pixels[4] = 0x00208020;
    for (int percent : kPercents) {
        const Image result = scale::ResampleKeyed(face, Scaled(8, percent), 1, key);
        for (int x = 0; x < result.width; ++x) {
            const int sx = (2 * x + 1) * 8 / (2 * result.width);
            const bool keyed = sx == 0 || sx == 7;
            EXPECT_EQ((At(result, x, 0) & 0xFFFFFF) == key, keyed) << x << " at " << percent;
        }
    }
}

}  // namespace
