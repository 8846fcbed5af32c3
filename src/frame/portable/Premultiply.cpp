/*
 * Converts straight-alpha pixels to premultiplied ones while turning the rows upside down,
 * PremultiplyToBottomUp handing each pixel to Premultiply.
 */
#include "frame/portable/Premultiply.h"

#include <cstring>

namespace pixels {

std::uint32_t Premultiply(std::uint32_t argb) {
    auto alpha = static_cast<std::uint8_t>(argb >> 24);
    // Both shortcuts give what the full arithmetic would. Otherwise each channel is scaled in
    // place: 0x80FF4000 becomes 0x80802000.
    if (alpha == 255) return argb;
    if (alpha == 0) return 0;
    auto channel = [&](int shift) {
        auto value = static_cast<std::uint8_t>(argb >> shift);
        return static_cast<std::uint32_t>(PremultiplyChannel(value, alpha)) << shift;
    };
    return (static_cast<std::uint32_t>(alpha) << 24) | channel(16) | channel(8) | channel(0);
}

void PremultiplyToBottomUp(const std::uint8_t* source, std::ptrdiff_t sourceStride, int width,
                           int height, std::uint32_t* bottomUp) {
    if (!source || !bottomUp || width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = source + sourceStride * y;
        // Source row 0 lands in the last target row: with height 3, rows 0, 1, 2 go to 2, 1, 0.
        // Target rows are packed, with no padding between them.
        std::uint32_t* target = bottomUp + static_cast<std::ptrdiff_t>(height - 1 - y) * width;
        for (int x = 0; x < width; ++x) {
            // The rows of a locked image need not be aligned for 32-bit reads.
            std::uint32_t pixel;
            std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof(pixel));
            target[x] = Premultiply(pixel);
        }
    }
}

}  // namespace pixels
