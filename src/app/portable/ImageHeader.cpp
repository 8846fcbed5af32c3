/*
 * Works out the format, size and possible transparency of an image file held in memory.
 * ReadImageHeader picks a reader from the leading signature bytes; the reader walks its format's
 * blocks, checking offsets against the file size, and fills an ImageHeader. A reader that cannot
 * go on returns through Bad, which records the reason. PNG with an alpha channel takes two steps:
 * ReadPng joins the IDAT data and leaves transparency Unknown, then the caller inflates that data
 * and passes it with the same size and layout to PngHasTransparentPixel. Calls share no mutable
 * state.
 */
#include "app/portable/ImageHeader.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/portable/ImageBytes.h"
#include "app/portable/ImageLimit.h"

namespace skin {

namespace {

using bytes::Be32;
using bytes::Le16;
using bytes::Le32;

// Larger than any skin image could sensibly be; keeps the arithmetic below in range.
const int64_t kMaxSide = 1 << 20;

// Takes the header by value, so whatever was read before the failure, such as the format or the
// size, is still in the result for a report.
ImageHeader Bad(ImageHeader header, const char* problem) {
    header.valid = false;
    header.problem = problem;
    return header;
}

ImageHeader ReadBmp(const std::string& b) {
    ImageHeader h;
    h.format = ImageFormat::Bmp;
    // 26 bytes are the 14-byte file header plus the smallest info header of 12, so the reads for
    // that variant need no further check.
    if (b.size() < 26) return Bad(h, "truncated header");
    const uint32_t dataOffset = Le32(b, 10);
    // The info header's size tells its variant: 12 has 16-bit sizes, 40 and above share the same
    // layout for the fields read here. Other sizes are refused because the field offsets would not
    // be known.
    const uint32_t infoSize = Le32(b, 14);
    // 64 bits wide, so that negating the lowest 32-bit height, -2147483648, cannot overflow.
    int64_t height = 0;
    if (infoSize == 12) {
        h.width = static_cast<int>(Le16(b, 18));
        height = static_cast<int16_t>(Le16(b, 20));
        h.bitsPerPixel = static_cast<int>(Le16(b, 24));
    } else if (infoSize >= 40) {
        if (b.size() < 14 + 40) return Bad(h, "truncated header");
        h.width = static_cast<int>(static_cast<int32_t>(Le32(b, 18)));
        height = static_cast<int32_t>(Le32(b, 22));
        h.bitsPerPixel = static_cast<int>(Le16(b, 28));
        h.compression = static_cast<int>(Le32(b, 30));
    } else {
        return Bad(h, "unknown bitmap header");
    }
    // A negative height means the rows are stored from the top down; the size reported is its
    // absolute value.
    const bool topDown = height < 0;
    h.height = static_cast<int>(topDown ? -height : height);
    if (h.width <= 0 || h.height <= 0 || h.width > kMaxSide || h.height > kMaxSide)
        return Bad(h, "zero or impossible size");
    switch (h.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return Bad(h, "unsupported bits per pixel");
    }
    if (h.compression == 4 || h.compression == 5) return Bad(h, "JPEG or PNG inside a BMP");
    if (h.compression > 5 && h.compression != 6) return Bad(h, "unknown compression");
    if ((h.compression == 1 && h.bitsPerPixel != 8) || (h.compression == 2 && h.bitsPerPixel != 4))
        return Bad(h, "compression does not match the bits per pixel");
    // Only these two have a data length that follows from the header. Run-length data (1 and 2)
    // varies in size, so it passes without a length check.
    if (h.compression == 0 || h.compression == 3) {
        // Rows are padded to a multiple of 4 bytes. A width of 3 at 24 bits gives 72 bits: (72 +
        // 31) / 32 = 3 words, so 12 bytes.
        const int64_t stride = ((static_cast<int64_t>(h.width) * h.bitsPerPixel + 31) / 32) * 4;
        // The offset is compared first, or the unsigned subtraction after it would wrap. With
        // sides of at most 2^20 and 32 bits, the product stays far within 64 bits.
        if (dataOffset > b.size() ||
            stride * h.height > static_cast<int64_t>(b.size() - dataOffset))
            return Bad(h, "pixel data truncated");
        // A 32-bit bitmap with an alpha mask is the one BMP that can carry transparency.
        if (h.bitsPerPixel == 32 && h.compression == 3 && infoSize >= 56 && b.size() >= 14 + 56) {
            // The alpha mask is the 4 bytes at offset 52 of the info header, which is why the
            // condition above asks for 56 bytes of it.
            const uint32_t alphaMask = Le32(b, 14 + 52);
            if (alphaMask != 0) {
                // At 32 bits a row needs no padding, so pixel i lies at 4 * i, and the length
                // check above already covers the last one. Row order does not matter for this
                // search.
                for (int64_t i = 0; i < static_cast<int64_t>(h.width) * h.height; ++i) {
                    if ((Le32(b, dataOffset + static_cast<size_t>(i) * 4) & alphaMask) == 0) {
                        h.transparency = Transparency::Some;
                        break;
                    }
                }
            }
        }
    }
    h.valid = true;
    return h;
}

ImageHeader ReadPng(const std::string& b) {
    ImageHeader h;
    h.format = ImageFormat::Png;
    // Skips the 8 signature bytes that ReadImageHeader has matched.
    size_t at = 8;
    bool sawHeader = false, sawEnd = false, sawTrns = false;
    while (at + 8 <= b.size()) {
        const uint32_t length = Be32(b, at);
        const std::string type = b.substr(at + 4, 4);
        // A chunk is length, type, data and a 4-byte checksum. The loop condition keeps the first
        // subtraction from wrapping, and testing the length first does the same for the second.
        if (length > b.size() - at - 8 || b.size() - at - 8 - length < 4)
            return Bad(h, "chunk runs past the end of the file");
        const size_t data = at + 8;
        if (!sawHeader) {
            // Requiring exactly 13 bytes makes the fixed reads up to data + 12 valid.
            if (type != "IHDR" || length != 13) return Bad(h, "first chunk is not the header");
            const uint32_t width = Be32(b, data), height = Be32(b, data + 4);
            if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
                return Bad(h, "zero or impossible size");
            h.width = static_cast<int>(width);
            h.height = static_cast<int>(height);
            h.png.bitDepth = static_cast<uint8_t>(b[data + 8]);
            h.png.colorType = static_cast<uint8_t>(b[data + 9]);
            h.png.interlace = static_cast<uint8_t>(b[data + 12]);
            const int d = h.png.bitDepth;
            bool depthOk = false;
            switch (h.png.colorType) {
                case 0:
                    depthOk = d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
                    break;
                case 3:
                    depthOk = d == 1 || d == 2 || d == 4 || d == 8;
                    break;
                case 2:
                case 4:
                case 6:
                    depthOk = d == 8 || d == 16;
                    break;
                default:
                    return Bad(h, "unknown colour type");
            }
            if (!depthOk) return Bad(h, "bit depth not allowed for the colour type");
            if (h.png.interlace > 1) return Bad(h, "unknown interlace method");
            sawHeader = true;
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks at any byte, so it can
            // be inflated only once they are joined in file order.
            h.png.compressedData.append(b, data, length);
        } else if (type == "tRNS") {
            sawTrns = true;
            // For palette images the chunk holds one alpha byte per palette entry, so a single
            // zero settles the answer without the pixels.
            if (h.png.colorType == 3) {
                for (uint32_t i = 0; i < length; ++i)
                    if (b[data + i] == 0) h.transparency = Transparency::Some;
            } else {
                // A grey or RGB value declared transparent: only the pixels can tell.
                h.transparency = Transparency::Some;
            }
        } else if (type == "IEND") {
            sawEnd = true;
            break;
        }
        // Steps over the data and the checksum, which is not verified. Chunk types without a
        // branch above are skipped this way too.
        at = data + length + 4;
    }
    // The first pass of the loop either returns or sets sawHeader, so it is false here only for a
    // file of less than 16 bytes.
    if (!sawHeader) return Bad(h, "truncated header");
    if (h.png.compressedData.empty()) return Bad(h, "no image data");
    if (!sawEnd) return Bad(h, "file ends without its end chunk");
    // Decided after the loop so that an alpha channel overrides whatever a tRNS chunk set.
    if (h.png.colorType == 4 || h.png.colorType == 6)
        h.transparency = Transparency::Unknown;
    else if (!sawTrns)
        h.transparency = Transparency::None;
    h.valid = true;
    return h;
}

// Skips data sub-blocks starting at `at`; false when they run past the end.
bool SkipSubBlocks(const std::string& b, size_t& at) {
    // A sub-block is a length byte and that many bytes; a length of 0 ends the list. For 3, x, x,
    // x, 0 starting at 0, `at` goes 1, 4, 5 and ends just after the zero. A jump past the end is
    // caught at the top of the next round.
    for (;;) {
        if (at >= b.size()) return false;
        const size_t length = static_cast<uint8_t>(b[at]);
        ++at;
        if (length == 0) return true;
        at += length;
    }
}

ImageHeader ReadGif(const std::string& b) {
    ImageHeader h;
    h.format = ImageFormat::Gif;
    if (b.size() < 13) return Bad(h, "truncated header");
    h.width = static_cast<int>(Le16(b, 6));
    h.height = static_cast<int>(Le16(b, 8));
    if (h.width == 0 || h.height == 0) return Bad(h, "zero size");
    const uint8_t packed = static_cast<uint8_t>(b[10]);
    size_t at = 13;
    // The low three bits give the palette size: 7 means 2^8 = 256 colours of 3 bytes, so 3 << 8 =
    // 768 bytes. A palette running past the end is caught by the first check in the loop.
    if (packed & 0x80) at += 3u << ((packed & 7) + 1);
    for (;;) {
        if (at >= b.size()) return Bad(h, "file ends before the trailer");
        const uint8_t kind = static_cast<uint8_t>(b[at]);
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            if (at + 2 > b.size()) return Bad(h, "truncated extension");
            const uint8_t label = static_cast<uint8_t>(b[at + 1]);
            // In a graphic control extension, a 4-byte block whose first byte has bit 0 set
            // declares a transparent colour index.
            if (label == 0xF9 && at + 4 <= b.size() && b[at + 2] == 4 && (b[at + 3] & 1))
                h.transparency = Transparency::Some;
            // Stops at the first length byte, since SkipSubBlocks has to read that one itself.
            at += 2;
            if (!SkipSubBlocks(b, at)) return Bad(h, "truncated extension");
        } else if (kind == 0x2C) {
            if (at + 10 > b.size()) return Bad(h, "truncated image descriptor");
            const uint8_t local = static_cast<uint8_t>(b[at + 9]);
            at += 10;
            // May move `at` beyond the end of the file; SkipSubBlocks tests the position before it
            // reads.
            if (local & 0x80) at += 3u << ((local & 7) + 1);
            at += 1;  // minimum code size
            if (!SkipSubBlocks(b, at)) return Bad(h, "truncated image data");
            ++h.frames;
        } else {
            return Bad(h, "unknown block");
        }
    }
    if (h.frames == 0) return Bad(h, "no image in the file");
    h.valid = true;
    return h;
}

ImageHeader ReadJpeg(const std::string& b) {
    ImageHeader h;
    h.format = ImageFormat::Jpeg;
    // Starts after the two-byte start marker; the third signature byte is already the 0xFF of the
    // next one.
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<uint8_t>(b[at]) != 0xFF) return Bad(h, "damaged marker");
        const uint8_t marker = static_cast<uint8_t>(b[at + 1]);
        // A marker may be preceded by extra 0xFF fill bytes, so move on by one and look again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const size_t length =
            (static_cast<uint8_t>(b[at + 2]) << 8) | static_cast<uint8_t>(b[at + 3]);
        // C0 to CF are frame headers, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditions), which carry no size.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Marker, length and sample precision take 5 bytes, followed by the height and then
            // the width, 2 bytes each.
            if (at + 9 > b.size()) return Bad(h, "truncated frame header");
            h.height = static_cast<int>((static_cast<uint8_t>(b[at + 5]) << 8) |
                                        static_cast<uint8_t>(b[at + 6]));
            h.width = static_cast<int>((static_cast<uint8_t>(b[at + 7]) << 8) |
                                       static_cast<uint8_t>(b[at + 8]));
            if (h.width == 0 || h.height == 0) return Bad(h, "zero size");
            h.valid = true;
            return h;
        }
        // The length counts its own two bytes but not the marker: with 16, the next marker is 18
        // bytes on.
        if (length < 2) return Bad(h, "damaged marker");
        at += 2 + length;
    }
    return Bad(h, "no frame header");
}

ImageHeader ReadIco(const std::string& b) {
    ImageHeader h;
    h.format = ImageFormat::Ico;
    const uint32_t count = Le16(b, 4);
    if (count == 0) return Bad(h, "no images in the icon");
    // The directory is 6 bytes plus 16 per image. Checking it whole here lets the loop read
    // entries freely.
    if (6 + static_cast<size_t>(count) * 16 > b.size()) return Bad(h, "truncated directory");
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 6 + static_cast<size_t>(i) * 16;
        // A side is stored in one byte, where 0 stands for 256.
        const int width = b[entry] ? static_cast<uint8_t>(b[entry]) : 256;
        const int height = b[entry + 1] ? static_cast<uint8_t>(b[entry + 1]) : 256;
        const uint32_t size = Le32(b, entry + 8), offset = Le32(b, entry + 12);
        // Done for every entry, so one image outside the file makes the whole icon invalid.
        if (offset > b.size() || size > b.size() - offset) return Bad(h, "image data truncated");
        // The first image is what a load with no requested size picks up first.
        if (i == 0) {
            h.width = width;
            h.height = height;
        }
    }
    // Icons carry a mask, so they always may have see-through pixels.
    h.transparency = Transparency::Some;
    h.valid = true;
    return h;
}

// PNG's Paeth predictor: the neighbour (left, up, upper left) nearest to a + b - c, with ties
// going in that order. For 100, 120, 118 the estimate is 102, the distances are 2, 18 and 16, and
// the result is 100. Another tie order would decode wrong bytes.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

}  // namespace

ImageHeader ReadImageHeader(const std::string& b) {
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ReadBmp(b);
    if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ReadPng(b);
    if (b.size() >= 6 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
        return ReadGif(b);
    if (b.size() >= 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) return ReadJpeg(b);
    // The length is given because the signature starts with a zero byte, where a plain C string
    // would end. Six bytes also cover the image count that ReadIco reads unchecked.
    if (b.size() >= 6 && b.compare(0, 4, std::string("\0\0\1\0", 4)) == 0) return ReadIco(b);
    ImageHeader h;
    h.problem = b.empty() ? "empty file" : "not an image format the launcher reads";
    return h;
}

const char* FormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Bmp:
            return "BMP";
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Gif:
            return "GIF";
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Ico:
            return "ICO";
        case ImageFormat::Unknown:
            break;
    }
    return "unknown";
}

// `found` is an answer only when the function returns true. Layouts without an alpha channel
// return false as well.
bool PngHasTransparentPixel(int width, int height, const PngLayout& layout,
                            const std::string& inflated, bool& found) {
    found = false;
    if (width <= 0 || height <= 0) return false;
    int samples = 0;
    if (layout.colorType == 6)
        samples = 4;
    else if (layout.colorType == 4)
        samples = 2;
    else
        return false;
    if (layout.bitDepth != 8 && layout.bitDepth != 16) return false;
    // Alpha is the last sample of a pixel. RGBA at 16 bits gives 4 * 16 / 8 = 8 bytes, grey with
    // alpha at 8 bits gives 2.
    const size_t bytesPerPixel = static_cast<size_t>(samples * layout.bitDepth / 8);

    // A pass covers the pixels starting at (x0, y0) in steps of dx and dy; a plain image is one
    // pass over all of them.
    struct Pass {
        int x0, y0, dx, dy;
    };
    static const Pass kPlain[] = {{0, 0, 1, 1}};
    static const Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const Pass* passes = layout.interlace ? kAdam7 : kPlain;
    const int passCount = layout.interlace ? 7 : 1;

    size_t at = 0;
    std::vector<uint8_t> previous, line;
    for (int p = 0; p < passCount; ++p) {
        const Pass& pass = passes[p];
        // Rounded up, as a started step still holds a pixel. For the second Adam7 pass (x0 4, dx
        // 8), a width of 5 gives (5 - 4 + 7) / 8 = 1 column, and a width of 4 gives none.
        const int64_t columns = width > pass.x0 ? (width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        const int64_t rows = height > pass.y0 ? (height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        // An empty pass has no bytes in the stream, not even filter bytes, so `at` must stay where
        // it is.
        if (columns == 0 || rows == 0) continue;
        const size_t stride = static_cast<size_t>(columns) * bytesPerPixel;
        // Each pass is filtered as an image of its own: the row above its first row counts as
        // zeros.
        previous.assign(stride, 0);
        line.resize(stride);
        for (int64_t row = 0; row < rows; ++row) {
            if (at > inflated.size() || inflated.size() - at < stride + 1) return false;
            const int filter = static_cast<uint8_t>(inflated[at]);
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(inflated.data() + at + 1);
            at += stride + 1;
            for (size_t i = 0; i < stride; ++i) {
                // Predictions use reconstructed bytes, not raw ones, so the row has to be rebuilt
                // from left to right. Left of the first pixel counts as 0.
                const int left = i >= bytesPerPixel ? line[i - bytesPerPixel] : 0;
                const int up = previous[i];
                const int upLeft = i >= bytesPerPixel ? previous[i - bytesPerPixel] : 0;
                int predicted = 0;
                switch (filter) {
                    case 0:
                        predicted = 0;
                        break;
                    case 1:
                        predicted = left;
                        break;
                    case 2:
                        predicted = up;
                        break;
                    case 3:
                        // Added as int, so the sum is not cut to a byte before halving: 200 and
                        // 100 give 150.
                        predicted = (left + up) / 2;
                        break;
                    case 4:
                        predicted = Paeth(left, up, upLeft);
                        break;
                    default:
                        return false;
                }
                // Filtering works modulo 256, and the cast does the wrap: 200 + 100 = 300 becomes
                // 44.
                line[i] = static_cast<uint8_t>(raw[i] + predicted);
            }
            const size_t alphaBytes = static_cast<size_t>(layout.bitDepth / 8);
            for (size_t pixel = 0; pixel < stride && !found; pixel += bytesPerPixel) {
                bool zero = true;
                // At 16 bits both alpha bytes must be 0; a value such as 0x0001 is not fully
                // transparent.
                for (size_t k = bytesPerPixel - alphaBytes; k < bytesPerPixel; ++k)
                    if (line[pixel + k] != 0) zero = false;
                found = zero;
            }
            // The rebuilt row becomes the row above for the next one, so this has to come after
            // the alpha scan.
            previous.swap(line);
            line.resize(stride);
        }
    }
    return true;
}

}  // namespace skin
