// Skin images come from operators: the header readers and the PNG alpha scan must stay inside
// the data whatever it holds, and the size read before loading must ask only for bytes of the
// file, in a bounded number of small reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/portable/ImageHeader.h"

namespace {

#define Check(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "failed: %s\n", #condition), std::abort()))

// The size a loader reads before decoding: only bytes of the file are asked for, and where the
// whole-file reader knows the size of a PNG, a GIF or a Windows BMP, it is the same.
void Extent(const uint8_t* data, size_t size, const skin::ImageHeader& header) {
    // An exact-size copy: the sanitizer then catches any read past the end.
    const std::vector<uint8_t> file(data, data + size);
    int reads = 0;
    const skin::ReadAt read = [&](uint64_t offset, size_t length, std::string& out) {
        ++reads;
        Check(offset <= file.size() && length <= file.size() - offset);
        out.assign(reinterpret_cast<const char*>(file.data()) + offset, length);
        return true;
    };
    const skin::ImageExtent e = skin::ReadImageExtent(file.size(), read);
    // The head, then an icon's directory and the header of each of its (at most 65535) images,
    // or a JPEG's segments.
    Check(reads <= 2 + 65535);
    Check(!e.known || (e.width > 0 && e.height > 0));
    Check(!e.damage || e.format == skin::ImageFormat::Bmp);
    Check(e.format == header.format);
    const std::string refusal = skin::Refusal(e);
    Check(refusal.empty() || e.known || e.damage);
    const bool windowsBmp =
        header.format == skin::ImageFormat::Bmp && size >= 18 &&
        data[14] + (data[15] << 8) + (data[16] << 16) + (static_cast<uint32_t>(data[17]) << 24) >=
            40;
    if (header.valid && (header.format == skin::ImageFormat::Png ||
                         header.format == skin::ImageFormat::Gif || windowsBmp)) {
        Check(e.known);
        Check(e.width == header.width && e.height == header.height);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const skin::ImageHeader header = skin::ReadImageHeader(bytes);
    if (header.format == skin::ImageFormat::Png && header.valid &&
        static_cast<int64_t>(header.width) * header.height < (1 << 22)) {
        // The compressed data stands in for inflated data: the scan sees arbitrary bytes.
        bool found = false;
        skin::PngHasTransparentPixel(header.width, header.height, header.png,
                                     header.png.compressedData, found);
    }
    Extent(data, size, header);
    return 0;
}
