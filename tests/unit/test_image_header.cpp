/*
 * Checks that an image file's format, size and transparency can be read from its bytes, and that
 * unfiltered PNG scan lines are searched correctly for a fully transparent pixel. Builder
 * functions assemble tiny BMP, PNG, GIF, ICO and JPEG files in memory, with parameters that damage
 * one detail at a time. The header tests feed these to ReadImageHeader, whole and cut short, while
 * the alpha tests hand raw scan lines straight to PngHasTransparentPixel. Byte strings that
 * contain zeros are built with an explicit length, since a plain literal would end at its first
 * zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/portable/ImageHeader.h"

namespace {

using skin::ImageFormat;
using skin::Transparency;

// Little-endian, as BMP, GIF and ICO store their numbers; bits above the low 16 are dropped.
void Put16(std::string& b, uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// PNG stores chunk lengths and image sizes with the high byte first.
void PutBe32(std::string& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}

// A bottom-up BMP with a 40-byte header and zeroed pixels.
std::string Bmp(int width, int height, int bpp, int compression = 0, bool withPixels = true) {
    // BMP rows are padded to a multiple of 4 bytes: 30 pixels of 24 bits are 720 bits, (720 + 31)
    // / 32 = 23 words, so 92 bytes instead of 90.
    const uint32_t stride = ((static_cast<uint32_t>(width) * bpp + 31) / 32) * 4;
    std::string b = "BM";
    Put32(b, 0);
    Put32(b, 0);
    // Pixels start right after the 14-byte file header and the 40-byte info header.
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    // A negative height wraps to its two's complement form, which marks a top-down image; the
    // reader must report it as positive.
    Put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bpp));
    Put32(b, static_cast<uint32_t>(compression));
    for (int i = 0; i < 5; ++i) Put32(b, 0);
    if (withPixels) b.append(stride * static_cast<uint32_t>(height < 0 ? -height : height), '\0');
    return b;
}

// The length field counts the data alone, not the type or the CRC, so an empty IEND still takes 12
// bytes.
std::string Chunk(const std::string& type, const std::string& data) {
    std::string c;
    PutBe32(c, static_cast<uint32_t>(data.size()));
    return c + type + data + std::string(4, '\0');  // the checker does not verify CRCs
}

std::string Png(int width, int height, int depth, int colorType, const std::string& extra = "",
                bool end = true) {
    std::string ihdr;
    PutBe32(ihdr, static_cast<uint32_t>(width));
    PutBe32(ihdr, static_cast<uint32_t>(height));
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(colorType);
    // Compression, filter method and interlace, all 0, bring IHDR to its fixed 13 bytes.
    ihdr += std::string("\0\0\0", 3);
    // The extra chunks go between IHDR and IDAT, where tRNS belongs. "zz" is no zlib stream, so
    // the valid cases also show that the header is read without inflating pixels.
    std::string b =
        std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + extra + Chunk("IDAT", "zz");
    return end ? b + Chunk("IEND", "") : b;
}

// One-frame GIF with a two-colour global table, optionally with a transparent colour.
std::string Gif(bool transparent, bool trailer = true) {
    std::string b = "GIF89a";
    Put16(b, 5);
    Put16(b, 7);
    // 0x80 announces a global colour table, and its zero size bits mean two entries, the 6 bytes
    // added next.
    b += std::string("\x80\0\0", 3);
    b += std::string(6, '\0');
    // A graphic control extension: flag 0x01 says that a transparent index is present, here index
    // 0.
    if (transparent) b += std::string("\x21\xF9\x04\x01\0\0\0\0", 8);
    b += '\x2C';
    // The frame's own position and size are all zero, so the expected 5 x 7 can come only from the
    // screen size above.
    b += std::string(8, '\0');
    b += '\0';
    b += std::string("\x02\x02\x44\x01\0", 5);
    if (trailer) b += '\x3B';
    return b;
}

std::string Ico(int width, int height, uint32_t dataSize = 4) {
    std::string b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 1);
    // One byte holds each side, so 256 is stored as 0.
    b += static_cast<char>(width);
    b += static_cast<char>(height);
    b += std::string(6, '\0');
    Put32(b, dataSize);
    // The image data follows the 6-byte directory and its single 16-byte entry. Only 4 bytes are
    // really there, so a dataSize of 400 points past the end.
    Put32(b, 22);
    return b + std::string(4, '\0');
}

std::string Jpeg(int width, int height) {
    std::string b("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8);
    // A baseline frame header of length 11, which counts the two length bytes, with 8-bit samples.
    // Height comes before width, and the file stops after the frame header without any scan data.
    b += std::string("\xFF\xC0\x00\x0B\x08", 5);
    b += static_cast<char>(height >> 8);
    b += static_cast<char>(height & 0xFF);
    b += static_cast<char>(width >> 8);
    b += static_cast<char>(width & 0xFF);
    return b + std::string("\x01\x01\x11\x00", 4);
}

// For a rejected file the transparency is not compared, and the size only when width is not 0.
struct HeaderCase {
    const char* what;
    std::string bytes;
    ImageFormat format;
    bool valid;
    int width, height;
    Transparency transparency;
};

TEST(ImageHeader, ReadsFormatSizeAndTransparency) {
    const HeaderCase cases[] = {
        {"24-bit BMP", Bmp(30, 24, 24), ImageFormat::Bmp, true, 30, 24, Transparency::None},
        {"top-down BMP", Bmp(3, -2, 8), ImageFormat::Bmp, true, 3, 2, Transparency::None},
        {"BMP pixels cut short", Bmp(30, 24, 24, 0, false), ImageFormat::Bmp, false, 30, 24,
         Transparency::None},
        {"PNG inside a BMP", Bmp(4, 4, 0, 5, false), ImageFormat::Bmp, false, 4, 4,
         Transparency::None},
        {"BMP of width 0", Bmp(0, 4, 24), ImageFormat::Bmp, false, 0, 4, Transparency::None},
        {"BMP with 7 bits per pixel", Bmp(2, 2, 7), ImageFormat::Bmp, false, 2, 2,
         Transparency::None},
        {"RGBA PNG: only the pixels tell", Png(40, 20, 8, 6), ImageFormat::Png, true, 40, 20,
         Transparency::Unknown},
        {"RGB PNG", Png(40, 20, 8, 2), ImageFormat::Png, true, 40, 20, Transparency::None},
        {"palette PNG with a transparent entry",
         Png(4, 4, 8, 3, Chunk("tRNS", std::string("\xFF\0", 2))), ImageFormat::Png, true, 4, 4,
         Transparency::Some},
        {"palette PNG with only opaque entries", Png(4, 4, 8, 3, Chunk("tRNS", "\xFF\xFF")),
         ImageFormat::Png, true, 4, 4, Transparency::None},
        {"PNG without its end chunk", Png(4, 4, 8, 6, "", false), ImageFormat::Png, false, 4, 4,
         Transparency::None},
        {"PNG with a bad depth", Png(4, 4, 4, 6), ImageFormat::Png, false, 4, 4,
         Transparency::None},
        {"GIF", Gif(false), ImageFormat::Gif, true, 5, 7, Transparency::None},
        {"GIF with a transparent colour", Gif(true), ImageFormat::Gif, true, 5, 7,
         Transparency::Some},
        {"GIF without trailer", Gif(false, false), ImageFormat::Gif, false, 5, 7,
         Transparency::None},
        {"icon", Ico(32, 32), ImageFormat::Ico, true, 32, 32, Transparency::Some},
        {"icon of 256 (stored as 0)", Ico(0, 0), ImageFormat::Ico, true, 256, 256,
         Transparency::Some},
        {"icon whose data lies past the end", Ico(16, 16, 400), ImageFormat::Ico, false, 0, 0,
         Transparency::None},
        {"JPEG", Jpeg(640, 480), ImageFormat::Jpeg, true, 640, 480, Transparency::None},
        {"text file", "hello", ImageFormat::Unknown, false, 0, 0, Transparency::None},
        {"empty file", "", ImageFormat::Unknown, false, 0, 0, Transparency::None},
    };
    for (const auto& c : cases) {
        const skin::ImageHeader h = skin::ReadImageHeader(c.bytes);
        EXPECT_EQ(h.format, c.format) << c.what;
        EXPECT_EQ(h.valid, c.valid) << c.what << ": " << h.problem;
        // A rejected file must also say why.
        if (!c.valid) {
            EXPECT_FALSE(h.problem.empty()) << c.what;
        }
        if (c.valid || c.width) {
            EXPECT_EQ(h.width, c.width) << c.what;
            EXPECT_EQ(h.height, c.height) << c.what;
        }
        if (c.valid) {
            EXPECT_EQ(h.transparency, c.transparency) << c.what;
        }
    }
}

// Results are ignored here; only the reading itself is exercised, from the empty prefix up to one
// byte short of the whole file.
TEST(ImageHeader, TruncationAtEveryLengthIsHandled) {
    // Every prefix of a valid file is read without going past its end (ASan would tell).
    for (const std::string& file :
         {Bmp(3, 3, 24), Png(2, 2, 8, 6), Gif(true), Ico(8, 8), Jpeg(2, 2)})
        for (size_t n = 0; n < file.size(); ++n) skin::ReadImageHeader(file.substr(0, n));
}

skin::PngLayout Layout(int colorType, int depth, int interlace = 0) {
    skin::PngLayout layout;
    layout.colorType = colorType;
    layout.bitDepth = depth;
    layout.interlace = interlace;
    return layout;
}

// The expected return value and the found flag are separate, because a transparent pixel may turn
// up before the data proves unreadable.
struct AlphaCase {
    const char* what;
    int width, height;
    skin::PngLayout layout;
    std::string data;  // filter byte + scan line, per line
    bool readable;
    bool found;
};

TEST(PngAlpha, UndoesTheFiltersBeforeLookingAtAlpha) {
    // One RGBA row of two opaque pixels: filter byte 0, then 8 bytes. Two-row cases use it as
    // their first row, or alone as data that ends too early.
    const std::string opaque2 =
        std::string("\0", 1) + std::string("\x0a\x14\x1e\xff\x0a\x14\x1e\xff", 8);
    // In the Paeth and Average case, alpha starts at 0x80. Average adds half of the 0x80 above to
    // 0x40, giving 0x80 again; Paeth then predicts 0x80 and adds the raw 0x80, which wraps to 0. A
    // mistake in either filter would miss the clear pixel.
    const AlphaCase cases[] = {
        {"opaque, no filter", 2, 1, Layout(6, 8), opaque2, true, false},
        {"clear pixel, no filter", 2, 1, Layout(6, 8),
         std::string("\0\x0a\x14\x1e\xff\x0a\x14\x1e\x00", 9), true, true},
        // Sub: the second pixel's alpha byte 1 plus the first's 255 wraps to 0.
        {"clear pixel hidden by the Sub filter", 2, 1, Layout(6, 8),
         std::string("\x01\x0a\x14\x1e\xff\x00\x00\x00\x01", 9), true, true},
        // Up: the second line repeats the first; a raw 0 there does not mean alpha 0.
        {"opaque second line through the Up filter", 2, 2, Layout(6, 8),
         opaque2 + std::string("\x02\0\0\0\0\0\0\0\0", 9), true, false},
        {"Paeth and Average lines", 1, 3, Layout(6, 8),
         std::string("\0\x01\x02\x03\x80", 5) + std::string("\x03\0\0\0\x40", 5) +
             std::string("\x04\0\0\0\x80", 5),
         true, true},
        {"grey + alpha", 2, 1, Layout(4, 8), std::string("\0\x10\xff\x10\x00", 5), true, true},
        {"16-bit alpha: one zero byte is not transparent", 1, 1, Layout(6, 16),
         std::string("\0\0\0\0\0\0\0\x00\x01", 9), true, false},
        {"unknown filter", 1, 1, Layout(6, 8), std::string("\x05\0\0\0\0", 5), false, false},
        {"data cut short", 2, 2, Layout(6, 8), opaque2, false, false},
        {"clear pixel, then data cut short", 2, 2, Layout(6, 8),
         std::string("\0\x0a\x14\x1e\xff\x0a\x14\x1e\x00", 9), false, true},
        {"clear pixel, then an unknown filter", 1, 2, Layout(6, 8),
         std::string("\0\0\0\0\0", 5) + std::string("\x07\0\0\0\0", 5), false, true},
        {"no alpha channel", 1, 1, Layout(2, 8), std::string("\0\0\0\0", 4), false, false},
    };
    for (const auto& c : cases) {
        bool found = false;
        EXPECT_EQ(skin::PngHasTransparentPixel(c.width, c.height, c.layout, c.data, found),
                  c.readable)
            << c.what;
        // Compared even after a failed read: a clear pixel seen before the error must stay
        // reported.
        EXPECT_EQ(found, c.found) << c.what;
    }
}

// Passes 2 to 5 are empty in a 2 x 2 image and contribute no bytes, not even a filter byte, so the
// data is 3 + 3 + 5 = 11 bytes. The only clear pixel is the very last one, reached only if every
// earlier pass is sized correctly.
TEST(PngAlpha, InterlacedImagesAreReadPassByPass) {
    // 2x2 interlaced grey+alpha: pass 1 holds (0,0), pass 6 holds (1,0), pass 7 holds row 1.
    const std::string data = std::string("\0\x10\xff", 3) + std::string("\0\x10\xff", 3) +
                             std::string("\0\x10\xff\x10\x00", 5);
    bool found = false;
    ASSERT_TRUE(skin::PngHasTransparentPixel(2, 2, Layout(4, 8, 1), data, found));
    EXPECT_TRUE(found);
    // Read as if it were not interlaced, the same bytes hold no transparent pixel.
    found = false;
    // Two ordinary rows of 5 bytes, with every alpha 0xFF, as the opaque counterpart.
    const std::string plain =
        std::string("\0\x10\xff\x10\xff", 5) + std::string("\0\x10\xff\x10\xff", 5);
    ASSERT_TRUE(skin::PngHasTransparentPixel(2, 2, Layout(4, 8, 0), plain, found));
    EXPECT_FALSE(found);
}

}  // namespace
