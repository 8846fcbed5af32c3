// What the launcher reads of an image before it loads it: its size from the first bytes, so that
// an image above the pixel limit is never decoded. Apart from the checker's whole-file reader, so
// that the launcher links only this.
#include <algorithm>
#include <string>

#include "app/portable/ImageBytes.h"
#include "app/portable/ImageHeader.h"
#include "app/portable/ImageLimit.h"

namespace skin {

using bytes::Be32;
using bytes::Le16;
using bytes::Le32;

namespace {

// An extent's `damage` points at one of these texts rather than owning a copy, so they need static
// storage.
const char kBmpNoSize[] = "the BMP header gives a width or height of 0, or a negative width";
const char kBmpPastEnd[] = "the BMP header promises more pixel data than the file holds";

// Exact reads inside the file; anything shorter is a header that cannot be read.
class Source {
  public:
    Source(std::uint64_t size, const ReadAt& read) : m_size(size), m_read(read) {}
    bool Get(std::uint64_t offset, std::size_t length, std::string& out) const {
        out.clear();
        // Compared by subtraction because offset + length could wrap around; m_size - offset
        // cannot once the offset is known to be inside.
        if (offset > m_size || length > m_size - offset) return false;
        return m_read(offset, length, out) && out.size() == length;
    }

  private:
    std::uint64_t m_size;
    // Held by reference: the callback must outlive the Source, as it does in ReadImageExtent,
    // where the Source is a local.
    const ReadAt& m_read;
};

uint32_t Be16(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 8 |
           static_cast<uint8_t>(b[at + 1]);
}

// Testing each side first bounds both factors by the limit, so their product fits in 64 bits.
// 16000 x 16000 passes the side tests and is caught by its product, 256000000.
bool Above(std::int64_t width, std::int64_t height) {
    return width > images::kMaxPixels || height > images::kMaxPixels ||
           width * height > images::kMaxPixels;
}

// Pixels, counted up to one above the limit.
std::int64_t Area(std::int64_t width, std::int64_t height) {
    return Above(width, height) ? images::kMaxPixels + 1 : width * height;
}

// Works on a copy, so format and damage carry over. A side of 0 leaves `known` false, and
// AbovePixelLimit then never refuses the image.
ImageExtent Known(ImageExtent e, std::int64_t width, std::int64_t height) {
    e.known = width > 0 && height > 0;
    if (e.known) {
        e.width = width;
        e.height = height;
    }
    return e;
}

ImageExtent BmpExtent(const std::string& head, std::uint64_t fileSize) {
    ImageExtent e;
    e.format = ImageFormat::Bmp;
    // 18 bytes are the 14 of the file header and the info header's own size field, which decides
    // how the rest is laid out.
    if (head.size() < 18) return e;
    const uint32_t bitsAt = Le32(head, 10), infoSize = Le32(head, 14);
    std::int64_t width = 0, height = 0;
    uint32_t bpp = 0, compression = 0, colours = 0;
    const bool core = infoSize == 12;
    if (core) {
        if (head.size() < 26) return e;
        width = Le16(head, 18);
        height = Le16(head, 20);
        bpp = Le16(head, 24);
    } else if (infoSize >= 16) {
        // The last byte needed, counted from the start of the file: 30 covers the bit depth, 34
        // the compression and 50 the colour count. Fields that a shorter header lacks stay 0.
        const size_t needed = infoSize >= 36 ? 50 : infoSize >= 20 ? 34 : 30;
        if (head.size() < needed) return e;
        width = static_cast<int32_t>(Le32(head, 18));
        height = static_cast<int32_t>(Le32(head, 22));
        bpp = Le16(head, 28);
        if (infoSize >= 20) compression = Le32(head, 30);
        if (infoSize >= 36) colours = Le32(head, 46);
    } else {
        return e;
    }
    // The 64-bit type matters here: negating -2147483648 would overflow in 32 bits.
    if (height < 0) height = -height;  // top-down
    if (width <= 0 || height == 0) {
        e.damage = kBmpNoSize;
        return e;
    }
    e = Known(e, width, height);
    // Leaves before the byte count below, so that the pixel limit is the reason given and the
    // products there stay small.
    if (Above(width, height)) return e;

    const bool depthKnown = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    const bool rle = compression == 1 || compression == 2;
    // With an unfamiliar depth or compression the expected size cannot be worked out, so the
    // extent goes back without damage and the decoder decides.
    if (!depthKnown || (!uncompressed && !rle)) return e;
    // Without an offset the pixels follow the header, the masks and the colour table.
    if (!colours && bpp <= 8) colours = 1u << bpp;
    // Only the 40-byte header has its colour masks behind it, three or four of 4 bytes each;
    // longer headers hold them inside.
    const std::uint64_t masks = infoSize == 40 && compression == 3   ? 12
                                : infoSize == 40 && compression == 6 ? 16
                                                                     : 0;
    // Example without an offset: a 40-byte header at 8 bits per pixel has 256 colours of 4 bytes,
    // so the pixels start at 14 + 40 + 1024 = 1078. The 12-byte header uses 3 bytes a colour.
    const std::uint64_t start = bitsAt ? bitsAt
                                       : 14 + static_cast<std::uint64_t>(infoSize) + masks +
                                             static_cast<std::uint64_t>(colours) * (core ? 3 : 4);
    std::uint64_t bytes = 0;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4 gives
    // 32 bytes. Run-length data has no size that follows from the dimensions, so there only the
    // start is checked.
    if (uncompressed) bytes = static_cast<std::uint64_t>((width * bpp + 31) / 32) * 4 * height;
    if (start > fileSize || bytes > fileSize - start) e.damage = kBmpPastEnd;
    return e;
}

ImageExtent PngExtent(const std::string& head) {
    ImageExtent e;
    e.format = ImageFormat::Png;
    // The signature takes 8 bytes and the chunk length 4, which puts the chunk name at 12, the
    // width at 16 and the height at 20.
    if (head.size() < 24 || head.compare(12, 4, "IHDR") != 0) return e;
    return Known(e, Be32(head, 16), Be32(head, 20));
}

ImageExtent GifExtent(const std::string& head) {
    ImageExtent e;
    e.format = ImageFormat::Gif;
    if (head.size() < 10) return e;
    return Known(e, Le16(head, 6), Le16(head, 8));
}

bool IsFrameMarker(uint8_t marker) {
    // The three values left out lie in the same range but mark Huffman tables, a reserved
    // extension and arithmetic coding conditions, not frames.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments before the first scan to the frame header; a frame that sets its height
// later (height 0, given after the first scan) is left to the decoder.
ImageExtent JpegExtent(const Source& source) {
    ImageExtent e;
    e.format = ImageFormat::Jpeg;
    std::uint64_t at = 2;
    std::string b;
    // The bound also counts fill bytes, so a long run of them cannot keep the walk going through
    // the whole file.
    for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
        if (!source.Get(at, 4, b) || static_cast<uint8_t>(b[0]) != 0xFF) return e;
        const uint8_t marker = static_cast<uint8_t>(b[1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (IsFrameMarker(marker)) {
            // Nine bytes reach from the marker through the length and the precision to the height
            // at 5 and the width at 7; the height comes first.
            if (!source.Get(at, 9, b)) return e;
            return Known(e, Be16(b, 7), Be16(b, 5));
        }
        if (marker == 0xD9 || marker == 0xDA || marker == 0x00) return e;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // no length
            continue;
        }
        const uint32_t length = Be16(b, 2);
        if (length < 2) return e;
        // The length counts its own two bytes but not the marker: a segment at offset 2 with
        // length 16 is followed by the next at 20. A length below 2 contradicts that and ends the
        // walk above.
        at += 2 + length;
    }
    return e;
}

// Every image the icon holds, by the header of its own data (a BMP header of twice the height,
// for the mask, or a PNG), or by its directory entry where that cannot be read.
ImageExtent IcoExtent(const Source& source) {
    ImageExtent e;
    e.format = ImageFormat::Ico;
    std::string b;
    if (!source.Get(0, 6, b)) return e;
    const uint32_t count = Le16(b, 4);
    std::string directory;
    if (count == 0 || !source.Get(6, static_cast<size_t>(count) * 16, directory)) return e;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = static_cast<size_t>(i) * 16;
        // The directory has one byte for each side, in which 0 stands for 256.
        std::int64_t width = directory[entry] ? static_cast<uint8_t>(directory[entry]) : 256;
        std::int64_t height =
            directory[entry + 1] ? static_cast<uint8_t>(directory[entry + 1]) : 256;
        if (source.Get(Le32(directory, entry + 12), 24, b)) {
            if (b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.compare(12, 4, "IHDR") == 0) {
                width = Be32(b, 16);
                height = Be32(b, 20);
            } else if (Le32(b, 0) == 12) {
                width = Le16(b, 4);
                height = Le16(b, 6) / 2;
            } else if (Le32(b, 0) >= 40) {
                width = std::llabs(static_cast<int32_t>(Le32(b, 4)));
                height = std::llabs(static_cast<int32_t>(Le32(b, 8))) / 2;
            }
        }
        // Keeps the image with the largest area, so one picture above the limit is enough to
        // refuse the whole icon.
        if (width > 0 && height > 0 && (!e.known || Area(width, height) > Area(e.width, e.height)))
            e = Known(e, width, height);
    }
    return e;
}

}  // namespace

ImageExtent ReadImageExtent(std::uint64_t fileSize, const ReadAt& read) {
    const Source source(fileSize, read);
    std::string head;
    // A file shorter than kExtentHead is read whole. An empty one gives an empty head, matches no
    // signature and comes back as unknown.
    if (!source.Get(0, static_cast<size_t>(std::min<std::uint64_t>(fileSize, kExtentHead)), head))
        return ImageExtent();
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') return BmpExtent(head, fileSize);
    if (head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return PngExtent(head);
    if (head.size() >= 6 &&
        (head.compare(0, 6, "GIF87a") == 0 || head.compare(0, 6, "GIF89a") == 0))
        return GifExtent(head);
    // JPEG and ICO get the source instead of the head, because their sizes may lie anywhere in the
    // file.
    if (head.size() >= 3 && head.compare(0, 3, "\xFF\xD8\xFF") == 0) return JpegExtent(source);
    // The explicit length 4 is needed because the signature begins with a zero byte, at which a
    // plain literal would end.
    if (head.size() >= 6 && head.compare(0, 4, std::string("\0\0\1\0", 4)) == 0)
        return IcoExtent(source);
    return ImageExtent();
}

ImageExtent ReadImageExtent(const std::string& bytes) {
    return ReadImageExtent(bytes.size(),
                           [&bytes](std::uint64_t offset, std::size_t length, std::string& out) {
                               out.assign(bytes, static_cast<size_t>(offset), length);
                               return true;
                           });
}

bool AbovePixelLimit(const ImageExtent& extent) {
    return extent.known && Above(extent.width, extent.height);
}

std::string Refusal(const ImageExtent& extent) {
    // The limit is tested before damage, and an extent with neither, an unknown format included,
    // gives an empty string.
    if (AbovePixelLimit(extent))
        return std::to_string(extent.width) + " x " + std::to_string(extent.height) +
               " pixels, above the limit of " + std::to_string(images::kMaxPixels) + " pixels";
    return extent.damage ? extent.damage : std::string();
}

}  // namespace skin
