// Skin images come from operators: the header readers and the PNG alpha scan must stay inside
// the data whatever it holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/portable/ImageHeader.h"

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
    return 0;
}
