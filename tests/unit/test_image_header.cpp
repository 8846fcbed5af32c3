/*
 * Checks what can be learned about an image file without decoding it: the full header check, the
 * search for a transparent pixel in unpacked PNG scan lines, and the size reader whose result
 * decides on a refusal. Small builders assemble the files as strings, and some cases patch or cut
 * a builder's output at fixed byte positions, so a change to a builder's layout also shifts what
 * those cases test. The size tests run mostly through a simulated file that can claim more bytes
 * than it stores and counts what is requested from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/portable/ImageHeader.h"

namespace {

using skin::ImageFormat;
using skin::Transparency;

// Low byte first, as BMP, GIF and ICO store their numbers: 300 becomes 2C 01. Bits above the
// sixteenth are dropped.
void Put16(std::string& b, uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// High byte first, the order PNG uses for chunk lengths and for the image size.
void PutBe32(std::string& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}

// A bottom-up BMP with a 40-byte header and zeroed pixels.
std::string Bmp(int width, int height, int bpp, int compression = 0, bool withPixels = true) {
    // Rows are padded to a multiple of 4 bytes. With width 30 at 24 bits, 720 bits give (720 + 31)
    // / 32 = 23 words, so a row takes 92 bytes instead of 90.
    const uint32_t stride = ((static_cast<uint32_t>(width) * bpp + 31) / 32) * 4;
    std::string b = "BM";
    // The file size field and the reserved field stay 0; the header check accepts such a file, so
    // it does not rely on them.
    Put32(b, 0);
    Put32(b, 0);
    // The pixels start right behind the 14-byte file header and the 40-byte info header. No colour
    // table is written, not even for 8 bits per pixel.
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    // A negative height, which marks a top-down image, survives the cast as its two's complement
    // bit pattern. The pixel data below is sized by the absolute value.
    Put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bpp));
    Put32(b, static_cast<uint32_t>(compression));
    for (int i = 0; i < 5; ++i) Put32(b, 0);
    if (withPixels) b.append(stride * static_cast<uint32_t>(height < 0 ? -height : height), '\0');
    return b;
}

// The length field counts the data alone, so a chunk takes 12 bytes more than its data: length,
// type and checksum of 4 bytes each.
std::string Chunk(const std::string& type, const std::string& data) {
    std::string c;
    PutBe32(c, static_cast<uint32_t>(data.size()));
    return c + type + data + std::string(4, '\0');  // the checker does not verify CRCs
}

// `extra` goes between IHDR and IDAT, which is where a tRNS chunk has to stand. The IDAT content
// is no valid compressed stream, so these files suit just those readers that do not unpack it.
std::string Png(int width, int height, int depth, int colorType, const std::string& extra = "",
                bool end = true) {
    std::string ihdr;
    PutBe32(ihdr, static_cast<uint32_t>(width));
    PutBe32(ihdr, static_cast<uint32_t>(height));
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(colorType);
    // Compression, filter and interlace method. The explicit length is needed because a plain
    // literal would end at its first zero byte.
    ihdr += std::string("\0\0\0", 3);
    std::string b =
        std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + extra + Chunk("IDAT", "zz");
    return end ? b + Chunk("IEND", "") : b;
}

// One-frame GIF with a two-colour global table, optionally with a transparent colour.
std::string Gif(bool transparent, bool trailer = true) {
    std::string b = "GIF89a";
    Put16(b, 5);
    Put16(b, 7);
    // The flag byte announces a global table of two colours, which is why six table bytes follow.
    b += std::string("\x80\0\0", 3);
    b += std::string(6, '\0');
    // The 0x01 is the flag that makes the colour index in this extension count as transparent.
    if (transparent) b += std::string("\x21\xF9\x04\x01\0\0\0\0", 8);
    b += '\x2C';
    // Position and size of the image are all 0; the 5 x 7 that the tests expect comes from the
    // logical screen.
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
    // A side of 256 does not fit in a byte and is stored as 0, so Ico(0, 0) describes an icon of
    // 256 x 256.
    b += static_cast<char>(width);
    b += static_cast<char>(height);
    b += std::string(6, '\0');
    Put32(b, dataSize);
    // The data follows the 6-byte directory header and a single 16-byte entry.
    Put32(b, 22);
    // Four bytes follow whatever `dataSize` says, so a larger value describes data past the end of
    // the file.
    return b + std::string(4, '\0');
}

std::string Jpeg(int width, int height) {
    // Start marker and a short APP0 segment, 8 bytes together. JpegAfter cuts off exactly these,
    // so their length must stay in step with its substr.
    std::string b("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8);
    b += std::string("\xFF\xC0\x00\x0B\x08", 5);
    // The frame header stores the height before the width, both high byte first.
    b += static_cast<char>(height >> 8);
    b += static_cast<char>(height & 0xFF);
    b += static_cast<char>(width >> 8);
    b += static_cast<char>(width & 0xFF);
    return b + std::string("\x01\x01\x11\x00", 4);
}

struct HeaderCase {
    const char* what;
    std::string bytes;
    ImageFormat format;
    bool valid;
    int width, height;
    Transparency transparency;
};

// Transparency is judged without unpacking pixels. An RGBA PNG gives Unknown, because its header
// shows just that an alpha channel exists. A palette PNG is settled by its tRNS entries: FF 00
// gives Some, FF FF gives None.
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
        // A file that is turned down must come with a reason.
        if (!c.valid) {
            EXPECT_FALSE(h.problem.empty()) << c.what;
        }
        // A broken file can still report the size its header gave, as the BMP with missing pixels
        // does. For an invalid case the size is compared when the table names a width other than
        // 0.
        if (c.valid || c.width) {
            EXPECT_EQ(h.width, c.width) << c.what;
            EXPECT_EQ(h.height, c.height) << c.what;
        }
        if (c.valid) {
            EXPECT_EQ(h.transparency, c.transparency) << c.what;
        }
    }
}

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

// One scan line set as it looks after decompression, with the two answers expected from
// PngHasTransparentPixel.
struct AlphaCase {
    const char* what;
    int width, height;
    skin::PngLayout layout;
    std::string data;  // filter byte + scan line, per line
    // False when the lines cannot be followed to the end, or when the layout has no alpha channel.
    bool readable;
    // Independent of `readable`: a clear pixel met before the data breaks off still counts as
    // found.
    bool found;
};

TEST(PngAlpha, UndoesTheFiltersBeforeLookingAtAlpha) {
    // One line with filter 0 and two pixels, both with alpha 255. Used for an image of two lines
    // it is data cut short.
    const std::string opaque2 =
        std::string("\0", 1) + std::string("\x0a\x14\x1e\xff\x0a\x14\x1e\xff", 8);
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
        // Reset for each case, since the result arrives through this reference and would otherwise
        // carry over.
        bool found = false;
        EXPECT_EQ(skin::PngHasTransparentPixel(c.width, c.height, c.layout, c.data, found),
                  c.readable)
            << c.what;
        EXPECT_EQ(found, c.found) << c.what;
    }
}

TEST(PngAlpha, InterlacedImagesAreReadPassByPass) {
    // 2x2 interlaced grey+alpha: pass 1 holds (0,0), pass 6 holds (1,0), pass 7 holds row 1.
    const std::string data = std::string("\0\x10\xff", 3) + std::string("\0\x10\xff", 3) +
                             std::string("\0\x10\xff\x10\x00", 5);
    bool found = false;
    ASSERT_TRUE(skin::PngHasTransparentPixel(2, 2, Layout(4, 8, 1), data, found));
    EXPECT_TRUE(found);
    // Read as if it were not interlaced, the same bytes hold no transparent pixel.
    found = false;
    const std::string plain =
        std::string("\0\x10\xff\x10\xff", 5) + std::string("\0\x10\xff\x10\xff", 5);
    ASSERT_TRUE(skin::PngHasTransparentPixel(2, 2, Layout(4, 8, 0), plain, found));
    EXPECT_FALSE(found);
}

// ---- What the loaders read before decoding: the size from the first bytes, and the refusal.

// A file of `size` bytes that starts with `head` and is zero after it; records what is read.
struct VirtualFile {
    std::string head;
    // May be far larger than `head`, which lets a test claim a gigabyte without allocating it.
    uint64_t size;
    uint64_t bytesRead = 0;
    int reads = 0;

    // The returned function holds a pointer to this object and updates its counters, so it must
    // not be used after the object is gone.
    skin::ReadAt Reader() {
        return [this](uint64_t offset, size_t length, std::string& out) {
            ++reads;
            // Counts the bytes asked for, not those delivered, so a generous request near the end
            // of the file shows up in full.
            bytesRead += length;
            // A read across the end comes back shortened, and the length of `out` is the only sign
            // of it because the function still returns true. The offset must not exceed `size`, as
            // the subtraction is unsigned.
            out.assign(static_cast<size_t>(std::min<uint64_t>(length, size - offset)), '\0');
            for (size_t i = 0; i < out.size() && offset + i < head.size(); ++i)
                out[i] = head[static_cast<size_t>(offset + i)];
            return true;
        };
    }
    skin::ImageExtent Read() { return skin::ReadImageExtent(size, Reader()); }
};

// A BMP header alone, 40-byte info header, pixels at offset 54 (or `bitsAt`).
std::string BmpHead(int32_t width, int32_t height, int bpp, int compression = 0,
                    uint32_t bitsAt = 54) {
    std::string b = Bmp(width, height, bpp, compression, false);
    // Bytes 10 to 13 hold the offset of the pixels, low byte first, where Bmp has written 54. An
    // offset of 2000 is stored as D0 07 00 00.
    b[10] = static_cast<char>(bitsAt & 0xFF);
    b[11] = static_cast<char>((bitsAt >> 8) & 0xFF);
    b[12] = static_cast<char>((bitsAt >> 16) & 0xFF);
    b[13] = static_cast<char>(bitsAt >> 24);
    return b;
}
// The exact size of a file without a colour table, computed in 64 bits. For 8192 x 5120 at 1 bit,
// 1024 bytes per row give 54 + 5242880 = 5242934. The height must be positive, also for a top-down
// image.
uint64_t BmpFileSize(int64_t width, int64_t height, int bpp) {
    return 54 + static_cast<uint64_t>((width * bpp + 31) / 32 * 4) * static_cast<uint64_t>(height);
}

// OS/2's 12-byte header: sizes of 16 bits.
std::string CoreBmpHead(int width, int height) {
    std::string b = "BM";
    Put32(b, 0);
    Put32(b, 0);
    // 14 bytes of file header plus the 12 of this info header.
    Put32(b, 26);
    Put32(b, 12);
    Put16(b, static_cast<uint32_t>(width));
    Put16(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, 24);
    return b;
}

// The stored length includes its own two bytes but not the marker, so a segment of length 100
// takes 102 bytes in the file. `length` must be at least 2, or the padding size would wrap around.
std::string Segment(uint8_t marker, size_t length) {
    std::string s("\xFF", 1);
    s += static_cast<char>(marker);
    s += static_cast<char>(length >> 8);
    s += static_cast<char>(length & 0xFF);
    return s + std::string(length - 2, '\0');
}

// A JPEG whose frame header follows `before` segments of comment.
std::string JpegAfter(int before, int width, int height) {
    std::string b("\xFF\xD8", 2);
    for (int i = 0; i < before; ++i) b += Segment(0xFE, 100);
    // The frame header begins at 2 + 102 * `before`. With three comments that is offset 308, so a
    // cut at 310 leaves just its marker.
    return b + Jpeg(width, height).substr(8);  // its frame header
}

// An icon of one image: its directory entry says 16 x 16, its data starts with `data`.
std::string IcoWith(const std::string& data) {
    std::string b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 1);
    // The directory entry deliberately differs from the data, so a test can tell which of the two
    // the size was taken from.
    b += std::string("\x10\x10", 2) + std::string(6, '\0');
    Put32(b, static_cast<uint32_t>(data.size()));
    Put32(b, 22);
    return b + data;
}
// Inside an icon the height covers the colour rows and the mask rows, so it is twice the visible
// height: 10240 stands for 5120.
std::string DibHeader(int32_t width, int32_t doubledHeight) {
    std::string b;
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(doubledHeight));
    Put16(b, 1);
    Put16(b, 32);
    return b + std::string(24, '\0');
}

// These texts are compared character by character, so rewording a message in the reader means
// changing it here too.
const char kAbove[] = "2477 x 16933 pixels, above the limit of 41943040 pixels";
const char kPastEnd[] = "the BMP header promises more pixel data than the file holds";
const char kNoSize[] = "the BMP header gives a width or height of 0, or a negative width";

struct ExtentCase {
    const char* what;
    std::string head;
    uint64_t size;  // 0: the head is the whole file
    ImageFormat format;
    // Whether a usable size was found. This is separate from the refusal: a BMP of width 0 is
    // unknown and refused, while a JPEG cut short is unknown and passes.
    bool known;
    int64_t width, height;
    // Empty when the file may go on to be loaded.
    std::string refusal;
};

// 8192 x 5120 is exactly the limit; 2477 x 16933 (or 16933 x 2477) one pixel more.
TEST(ImageExtent, SizesAtTheLimitPassAndOnePixelMoreIsRefused) {
    // Used on its own and again as the content of an icon, where its size has to win over the 16 x
    // 16 of the directory.
    const std::string png16000 = Png(16000, 16000, 8, 6);
    // The widest cases need 64-bit sizes: the lowest 32-bit height has the absolute value
    // 2147483648, and a PNG side of FF FF FF FF is read as 4294967295. The GIF cases overwrite the
    // screen size at offset 6, where AD 09 25 42 is 0x09AD x 0x4225, or 2477 x 16933. The BMP of
    // 30000 x 30000 also lacks its pixels, yet the size is the reason reported.
    const ExtentCase cases[] = {
        {"BMP at the limit", BmpHead(8192, 5120, 1), BmpFileSize(8192, 5120, 1), ImageFormat::Bmp,
         true, 8192, 5120, ""},
        {"BMP one pixel above", BmpHead(2477, 16933, 1), BmpFileSize(2477, 16933, 1),
         ImageFormat::Bmp, true, 2477, 16933, kAbove},
        {"top-down BMP at the limit", BmpHead(8192, -5120, 24), BmpFileSize(8192, 5120, 24),
         ImageFormat::Bmp, true, 8192, 5120, ""},
        {"BMP claiming 30000 x 30000 with no pixels", BmpHead(30000, 30000, 24), 54,
         ImageFormat::Bmp, true, 30000, 30000,
         "30000 x 30000 pixels, above the limit of 41943040 pixels"},
        {"BMP of the widest 32-bit size", BmpHead(0x7FFFFFFF, -0x7FFFFFFF - 1, 32), 54,
         ImageFormat::Bmp, true, 0x7FFFFFFF, 0x80000000LL,
         "2147483647 x 2147483648 pixels, above the limit of 41943040 pixels"},
        {"OS/2 BMP of 65535 x 65535", CoreBmpHead(65535, 65535), 26, ImageFormat::Bmp, true, 65535,
         65535, "65535 x 65535 pixels, above the limit of 41943040 pixels"},
        {"PNG at the limit", Png(8192, 5120, 8, 6), 0, ImageFormat::Png, true, 8192, 5120, ""},
        {"PNG one pixel above", Png(2477, 16933, 8, 6), 0, ImageFormat::Png, true, 2477, 16933,
         kAbove},
        {"PNG of 16000 x 16000", png16000, 0, ImageFormat::Png, true, 16000, 16000,
         "16000 x 16000 pixels, above the limit of 41943040 pixels"},
        {"PNG of the widest size", Png(-1, -1, 8, 6), 0, ImageFormat::Png, true, 0xFFFFFFFFLL,
         0xFFFFFFFFLL, "4294967295 x 4294967295 pixels, above the limit of 41943040 pixels"},
        {"GIF at the limit", Gif(false).replace(6, 4, std::string("\x00\x20\x00\x14", 4)), 0,
         ImageFormat::Gif, true, 8192, 5120, ""},
        {"GIF one pixel above", Gif(false).replace(6, 4, std::string("\xAD\x09\x25\x42", 4)), 0,
         ImageFormat::Gif, true, 2477, 16933, kAbove},
        {"JPEG at the limit", JpegAfter(1, 8192, 5120), 0, ImageFormat::Jpeg, true, 8192, 5120, ""},
        {"JPEG one pixel above", JpegAfter(1, 2477, 16933), 0, ImageFormat::Jpeg, true, 2477, 16933,
         kAbove},
        {"icon whose image is at the limit", IcoWith(DibHeader(8192, 10240)), 0, ImageFormat::Ico,
         true, 8192, 5120, ""},
        {"icon whose image is one pixel above", IcoWith(DibHeader(2477, 33866)), 0,
         ImageFormat::Ico, true, 2477, 16933, kAbove},
        {"icon holding a PNG of 16000 x 16000", IcoWith(png16000), 0, ImageFormat::Ico, true, 16000,
         16000, "16000 x 16000 pixels, above the limit of 41943040 pixels"},
    };
    for (const auto& c : cases) {
        // The simulated file is as long as its head unless the case states a size, which spares
        // the BMP cases their megabytes of pixels.
        VirtualFile file{c.head, c.size ? c.size : c.head.size()};
        const skin::ImageExtent e = file.Read();
        EXPECT_EQ(e.format, c.format) << c.what;
        EXPECT_EQ(e.known, c.known) << c.what;
        EXPECT_EQ(e.width, c.width) << c.what;
        EXPECT_EQ(e.height, c.height) << c.what;
        EXPECT_EQ(skin::Refusal(e), c.refusal) << c.what;
    }
}

// What the reader cannot read goes to the system's loader as before, with one exception: a BMP
// that promises what the file does not hold, or no usable size.
TEST(ImageExtent, UnreadableHeadersAreLeftToTheSystemButNotBrokenBitmaps) {
    // The pair of cases using this differs by one byte of file size: data may start exactly at the
    // end of the file (2000) but not beyond it (1999).
    const std::string rle = BmpHead(100, 100, 8, 1, 2000);
    // A 4 x 4 BMP at 24 bits needs 48 bytes behind its offset of 100, and the file is one byte
    // short of that. With offset 0 the pixels are taken to follow the colour table: 256 entries of
    // 4 bytes put them at 54 + 1024, and four rows of 4 bytes follow. JPEG segments are followed
    // up to kMaxJpegSegments: a frame header in the last permitted segment still gives the size,
    // and one segment later the size stays unknown and nothing is refused.
    const ExtentCase cases[] = {
        {"BMP pixels one byte short", BmpHead(8192, 5120, 1), BmpFileSize(8192, 5120, 1) - 1,
         ImageFormat::Bmp, true, 8192, 5120, kPastEnd},
        {"BMP pixels past the end, from its offset", BmpHead(4, 4, 24, 0, 100), 100 + 16 * 3 - 1,
         ImageFormat::Bmp, true, 4, 4, kPastEnd},
        {"BMP without an offset: pixels after the colour table", BmpHead(4, 4, 8, 0, 0),
         54 + 1024 + 16, ImageFormat::Bmp, true, 4, 4, ""},
        {"BMP without an offset, its colour table cut short", BmpHead(4, 4, 8, 0, 0), 54 + 16,
         ImageFormat::Bmp, true, 4, 4, kPastEnd},
        {"RLE BMP whose data starts past the end", rle, 1999, ImageFormat::Bmp, true, 100, 100,
         kPastEnd},
        {"RLE BMP: its length is not known before decoding", rle, 2000, ImageFormat::Bmp, true, 100,
         100, ""},
        {"BMP of width 0", BmpHead(0, 4, 24), 200, ImageFormat::Bmp, false, 0, 0, kNoSize},
        {"BMP of negative width", BmpHead(-4, 4, 24), 200, ImageFormat::Bmp, false, 0, 0, kNoSize},
        {"BMP of height 0", BmpHead(4, 0, 24), 200, ImageFormat::Bmp, false, 0, 0, kNoSize},
        {"BMP of 7 bits per pixel: the system judges it", BmpHead(4, 4, 7), 54, ImageFormat::Bmp,
         true, 4, 4, ""},
        {"BMP header cut short", BmpHead(30000, 30000, 24).substr(0, 40), 0, ImageFormat::Bmp,
         false, 0, 0, ""},
        {"BMP of an unknown header size", BmpHead(30000, 30000, 24).replace(14, 1, "\x0D"), 54,
         ImageFormat::Bmp, false, 0, 0, ""},
        {"PNG header cut short", Png(16000, 16000, 8, 6).substr(0, 23), 0, ImageFormat::Png, false,
         0, 0, ""},
        {"PNG whose first chunk is not the header", Png(16000, 16000, 8, 6).replace(12, 4, "IDAT"),
         0, ImageFormat::Png, false, 0, 0, ""},
        {"PNG of width 0", Png(0, 16000, 8, 6), 0, ImageFormat::Png, false, 0, 0, ""},
        {"GIF header cut short", Gif(false).substr(0, 9), 0, ImageFormat::Gif, false, 0, 0, ""},
        {"JPEG ending before its frame header", JpegAfter(3, 30000, 30000).substr(0, 310), 0,
         ImageFormat::Jpeg, false, 0, 0, ""},
        {"JPEG frame header cut short", JpegAfter(0, 30000, 30000).substr(0, 10), 0,
         ImageFormat::Jpeg, false, 0, 0, ""},
        {"JPEG whose height comes after the first scan", JpegAfter(0, 30000, 0), 0,
         ImageFormat::Jpeg, false, 0, 0, ""},
        {"JPEG scan before any frame header",
         std::string("\xFF\xD8", 2) + Segment(0xDA, 8) + Jpeg(30000, 30000).substr(2), 0,
         ImageFormat::Jpeg, false, 0, 0, ""},
        {"JPEG with fill bytes before its frame header",
         std::string("\xFF\xD8\xFF\xFF\xFF", 5) + Jpeg(30000, 30000).substr(2), 0,
         ImageFormat::Jpeg, true, 30000, 30000,
         "30000 x 30000 pixels, above the limit of 41943040 pixels"},
        {"JPEG frame header as the last segment read",
         JpegAfter(skin::kMaxJpegSegments - 1, 30000, 30000), 0, ImageFormat::Jpeg, true, 30000,
         30000, "30000 x 30000 pixels, above the limit of 41943040 pixels"},
        {"JPEG frame header beyond the segments read",
         JpegAfter(skin::kMaxJpegSegments, 30000, 30000), 0, ImageFormat::Jpeg, false, 0, 0, ""},
        {"icon whose data lies past the end: its directory's size", Ico(0, 0, 400), 0,
         ImageFormat::Ico, true, 256, 256, ""},
        {"icon directory cut short", Ico(16, 16).substr(0, 12), 0, ImageFormat::Ico, false, 0, 0,
         ""},
        {"text file", "hello", 0, ImageFormat::Unknown, false, 0, 0, ""},
        {"empty file", "", 0, ImageFormat::Unknown, false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        VirtualFile file{c.head, c.size ? c.size : c.head.size()};
        const skin::ImageExtent e = file.Read();
        EXPECT_EQ(e.format, c.format) << c.what;
        EXPECT_EQ(e.known, c.known) << c.what;
        if (c.known) {
            EXPECT_EQ(e.width, c.width) << c.what;
            EXPECT_EQ(e.height, c.height) << c.what;
        }
        EXPECT_EQ(skin::Refusal(e), c.refusal) << c.what;
    }
}

TEST(ImageExtent, AnIconIsAsLargeAsItsLargestImage) {
    std::string b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 3);
    // The largest image stands in the middle, so a reader that looked at just the first or the
    // last entry would fail. Its 9000 x 5000 make 45000000 pixels.
    const std::string images[] = {DibHeader(32, 64), DibHeader(9000, 10000), DibHeader(48, 96)};
    // The data begins behind the directory header and three entries, at 54; with 40 bytes each the
    // images lie at 54, 94 and 134.
    uint32_t at = 6 + 3 * 16;
    for (const std::string& image : images) {
        b += std::string("\x20\x20", 2) + std::string(6, '\0');
        Put32(b, static_cast<uint32_t>(image.size()));
        Put32(b, at);
        at += static_cast<uint32_t>(image.size());
    }
    // Appended in the order of the entries, as the offsets written above assume.
    for (const std::string& image : images) b += image;
    const skin::ImageExtent e = skin::ReadImageExtent(b);
    EXPECT_EQ(e.width, 9000);
    EXPECT_EQ(e.height, 5000);
    EXPECT_EQ(skin::Refusal(e), "9000 x 5000 pixels, above the limit of 41943040 pixels");
}

TEST(ImageExtent, ReadsOnlyTheHeadersOfALargeFile) {
    const uint64_t gigabyte = 1ull << 30;
    const std::string heads[] = {BmpHead(8192, 5120, 24), Png(8192, 5120, 8, 6), Gif(false),
                                 JpegAfter(3, 640, 480), Ico(16, 16)};
    for (const std::string& head : heads) {
        VirtualFile file{head, gigabyte};
        file.Read();
        // The bound does not depend on the file size: the first read plus at most 92 bytes, summed
        // over the lengths requested.
        EXPECT_LE(file.bytesRead, skin::kExtentHead + 4 * (4 + 9) + 16 + 24) << head.substr(0, 4);
        EXPECT_LE(file.reads, 6) << head.substr(0, 4);
    }
    // The segment bound holds for a file of nothing but comments.
    std::string comments("\xFF\xD8", 2);
    // Twice as many segments as the reader may follow, so it has to give up before the data ends.
    for (int i = 0; i < 2 * skin::kMaxJpegSegments; ++i) comments += Segment(0xFE, 100);
    VirtualFile file{comments, comments.size()};
    EXPECT_FALSE(file.Read().known);
    // One read per permitted segment, plus the one for the start of the file.
    EXPECT_LE(file.reads, skin::kMaxJpegSegments + 1);
}

TEST(ImageExtent, EveryPrefixOfAFileIsReadInsideIt) {
    for (const std::string& file : {Bmp(3, 3, 24), Png(2, 2, 8, 6), Gif(true), Ico(8, 8),
                                    IcoWith(DibHeader(8, 16)), JpegAfter(2, 2, 2)})
        for (size_t n = 0; n <= file.size(); ++n) {
            // A copy of exactly `n` bytes, so a read beyond the prefix is a read beyond the
            // string.
            const std::string prefix = file.substr(0, n);
            const skin::ImageExtent e = skin::ReadImageExtent(prefix);
            // Whatever is missing, a size reported as known must have both sides above 0.
            EXPECT_TRUE(!e.known || (e.width > 0 && e.height > 0));
        }
}

}  // namespace
