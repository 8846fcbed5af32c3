#pragma once
// Pixel arithmetic for images presented with per-pixel alpha: the system expects every
// colour channel already multiplied by the pixel's alpha.
#include <cstddef>
#include <cstdint>

namespace pixels {

// round(channel * alpha / 255), exact for every pair of bytes.
inline std::uint8_t PremultiplyChannel(std::uint8_t channel, std::uint8_t alpha) {
    unsigned product = static_cast<unsigned>(channel) * alpha + 128;
    return static_cast<std::uint8_t>((product + (product >> 8)) >> 8);
}

// One 0xAARRGGBB pixel with straight alpha to the same pixel premultiplied.
std::uint32_t Premultiply(std::uint32_t argb);

// Copies a top-down image of straight-alpha 0xAARRGGBB pixels (rows `sourceStride` bytes
// apart, which may be negative) into a bottom-up 32-bit buffer of width * height
// premultiplied pixels, the row order of a DIB with a positive height.
void PremultiplyToBottomUp(const std::uint8_t* source, std::ptrdiff_t sourceStride, int width,
                           int height, std::uint32_t* bottomUp);

}  // namespace pixels
