#include "frame/portable/Premultiply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using pixels::Premultiply;
using pixels::PremultiplyChannel;
using pixels::PremultiplyToBottomUp;

TEST(PremultiplyChannel, RoundsToNearestForEveryPair) {
    for (int alpha = 0; alpha <= 255; ++alpha) {
        for (int channel = 0; channel <= 255; ++channel) {
            auto expected = static_cast<int>(std::floor(channel * alpha / 255.0 + 0.5));
            ASSERT_EQ(PremultiplyChannel(static_cast<std::uint8_t>(channel),
                                         static_cast<std::uint8_t>(alpha)),
                      expected)
                << "channel " << channel << " alpha " << alpha;
        }
    }
}

TEST(Premultiply, PixelsAtTheEdgesOfAlpha) {
    struct Case {
        std::uint32_t straight;
        std::uint32_t premultiplied;
    };
    const Case cases[] = {
        {0x00FFFFFF, 0x00000000},  // invisible: no colour may remain, or it would show
        {0x00123456, 0x00000000}, {0x01FFFFFF, 0x01010101},  // alpha 1: white rounds to 1, not to 0
        {0x017F0000, 0x01000000},                            // 127/255 rounds down
        {0x01800000, 0x01010000},                            // 128/255 rounds up
        {0xFEFFFFFF, 0xFEFEFEFE}, {0xFE010203, 0xFE010203},  // small channels survive alpha 254
        {0xFF102030, 0xFF102030},                            // opaque: unchanged
        {0x80C86432, 0x80643219},  // half: (200, 100, 50) -> (100, 50, 25)
        {0x450E0604, 0x45040201},  // a shadow pixel of the sample skin
    };
    for (const Case& c : cases)
        EXPECT_EQ(Premultiply(c.straight), c.premultiplied) << std::hex << c.straight;
}

// A 2 x 3 image whose rows end in padding: the copy must flip the rows, skip the padding
// and premultiply each pixel.
TEST(PremultiplyToBottomUp, FlipsRowsAndSkipsPadding) {
    const int width = 2, height = 3;
    const std::ptrdiff_t stride = 12;  // 8 bytes of pixels, 4 of padding
    const std::uint32_t rows[height][width] = {
        {0xFF0000FF, 0x00FFFFFF},
        {0x80FF0000, 0xFF00FF00},
        {0x01FFFFFF, 0xFE808080},
    };
    std::vector<std::uint8_t> source(stride * height, 0xAB);
    for (int y = 0; y < height; ++y) std::memcpy(&source[y * stride], rows[y], sizeof(rows[y]));

    std::vector<std::uint32_t> out(width * height, 0xDEADBEEF);
    PremultiplyToBottomUp(source.data(), stride, width, height, out.data());

    const std::vector<std::uint32_t> expected = {
        0x01010101, 0xFE7F7F7F,  // bottom row first
        0x80800000, 0xFF00FF00,  //
        0xFF0000FF, 0x00000000,  // top row last
    };
    EXPECT_EQ(out, expected);
}

TEST(PremultiplyToBottomUp, NegativeStrideReadsRowsUpwards) {
    // A source stored bottom-up, handed over as its top row and a negative stride.
    const std::uint32_t stored[2] = {0xFF000002, 0xFF000001};  // bottom row, then top row
    const auto* top = reinterpret_cast<const std::uint8_t*>(&stored[1]);
    std::uint32_t out[2] = {};
    PremultiplyToBottomUp(top, -4, 1, 2, out);
    EXPECT_EQ(out[0], 0xFF000002u);
    EXPECT_EQ(out[1], 0xFF000001u);
}

TEST(PremultiplyToBottomUp, EmptyImageWritesNothing) {
    std::uint32_t out[1] = {0x12345678};
    const std::uint8_t source[4] = {1, 2, 3, 4};
    PremultiplyToBottomUp(source, 4, 0, 1, out);
    PremultiplyToBottomUp(source, 4, 1, 0, out);
    PremultiplyToBottomUp(nullptr, 4, 1, 1, out);
    EXPECT_EQ(out[0], 0x12345678u);
}

}  // namespace
