#pragma once
// Enlarging the skin's images for a scale above 100 %, once when they are loaded.
//
// A bicubic (Catmull-Rom) filter over premultiplied colour: smooth where the image is, without
// the blocks of a pixel copy. The image's shape is kept exactly: a pixel of the result is fully
// transparent when the source pixel under its centre is, and never otherwise, so the holes of a
// login background stay holes (the mouse passes through them) at the scaled place, and
// transparent pixels lend no colour to their visible neighbours.
#include <cstdint>
#include <vector>

#include "app/portable/ImageLimit.h"

namespace scale {

// Straight-alpha 0xAARRGGBB pixels, rows top-down without padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool Empty() const { return width <= 0 || height <= 0; }
};

// The largest result: an 8K screen's worth and more, within what a 32-bit process can hold;
// in all, no more pixels than any skin image may have.
constexpr int kMaxSide = 16384;
using images::kMaxPixels;

// `source` resampled to width x height. Empty when the source is empty, a size is not
// positive, the result would be larger than the limits above, or the pixels do not match the
// size.
Image Resample(const Image& source, int width, int height);

// For images without alpha shown over a colour key (button faces): pixels of exactly `keyRgb`
// (0xRRGGBB) are holes while resampling and exactly `keyRgb` again afterwards, with sharp
// edges; no other pixel takes any of the key's colour. Every pixel of the result is opaque.
Image ResampleKeyed(const Image& source, int width, int height, std::uint32_t keyRgb);

}  // namespace scale
