#include "app/portable/Resample.h"

#include <algorithm>
#include <cmath>

namespace scale {

namespace {

// Where one pixel of the result takes its value from along one axis: four source indices
// (clamped to the edge) and their Catmull-Rom weights, and the source pixel under its centre.
struct Taps {
    int index[4];
    float weight[4];
    int nearest;
};

std::vector<Taps> AxisTaps(int sourceSize, int size) {
    std::vector<Taps> taps(static_cast<size_t>(size));
    const double ratio = static_cast<double>(sourceSize) / size;
    for (int i = 0; i < size; ++i) {
        // Pixel centres line up: the centre of result pixel i lies at (i + 0.5) * ratio.
        const double centre = (i + 0.5) * ratio - 0.5;
        const double first = std::floor(centre);
        const float t = static_cast<float>(centre - first);
        const float t2 = t * t, t3 = t2 * t;
        Taps& tap = taps[static_cast<size_t>(i)];
        tap.weight[0] = (-t3 + 2 * t2 - t) / 2;
        tap.weight[1] = (3 * t3 - 5 * t2 + 2) / 2;
        tap.weight[2] = (-3 * t3 + 4 * t2 + t) / 2;
        tap.weight[3] = (t3 - t2) / 2;
        for (int k = 0; k < 4; ++k)
            tap.index[k] = std::clamp(static_cast<int>(first) - 1 + k, 0, sourceSize - 1);
        const long long under = (2LL * i + 1) * sourceSize / (2LL * size);
        tap.nearest = static_cast<int>(std::min<long long>(under, sourceSize - 1));
    }
    return taps;
}

// Premultiplied channels as floats: alpha, red, green, blue, each 0 to 255.
struct Premultiplied {
    float a, r, g, b;
};

Premultiplied Unpack(std::uint32_t argb) {
    const float a = static_cast<float>(argb >> 24);
    const float k = a / 255.0f;
    return {a, k * ((argb >> 16) & 0xFF), k * ((argb >> 8) & 0xFF), k * (argb & 0xFF)};
}

// A value from 0 to 255, rounded to the nearest.
std::uint32_t Byte(float value) {
    if (!(value > 0.0f)) return 0;  // also NaN
    if (value >= 255.0f) return 255;
    return static_cast<std::uint32_t>(value + 0.5f);
}

// The straight-alpha pixel for filtered premultiplied values over a visible source pixel.
std::uint32_t Pack(const Premultiplied& p, std::uint32_t nearestSource) {
    const std::uint32_t alpha = Byte(p.a);
    // Ringing can take a visible pixel to nothing; it keeps the colour under it, barely seen.
    if (alpha == 0) return (1u << 24) | (nearestSource & 0x00FFFFFF);
    // A filtered channel may overshoot its alpha; Byte holds it within 0 to 255.
    const float straight = 255.0f / p.a;
    return alpha << 24 | Byte(p.r * straight) << 16 | Byte(p.g * straight) << 8 |
           Byte(p.b * straight);
}

}  // namespace

Image Resample(const Image& source, int width, int height) {
    Image result;
    if (source.Empty() || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels ||
        source.pixels.size() != static_cast<size_t>(source.width) * source.height)
        return result;
    result.width = width;
    result.height = height;
    if (width == source.width && height == source.height) {
        result.pixels = source.pixels;
        return result;
    }

    const std::vector<Taps> columns = AxisTaps(source.width, width);
    const std::vector<Taps> rows = AxisTaps(source.height, height);
    const size_t sourceWidth = static_cast<size_t>(source.width);

    // Across first: every source row at the result's width.
    std::vector<Premultiplied> across(static_cast<size_t>(source.height) * width);
    std::vector<Premultiplied> row(sourceWidth);
    for (int y = 0; y < source.height; ++y) {
        const std::uint32_t* in = &source.pixels[static_cast<size_t>(y) * sourceWidth];
        for (size_t x = 0; x < sourceWidth; ++x) row[x] = Unpack(in[x]);
        Premultiplied* out = &across[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            const Taps& tap = columns[static_cast<size_t>(x)];
            Premultiplied sum{0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const Premultiplied& p = row[static_cast<size_t>(tap.index[k])];
                const float w = tap.weight[k];
                sum.a += w * p.a;
                sum.r += w * p.r;
                sum.g += w * p.g;
                sum.b += w * p.b;
            }
            out[x] = sum;
        }
    }

    // Then down, keeping the shape.
    result.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const Taps& tap = rows[static_cast<size_t>(y)];
        const std::uint32_t* nearestRow =
            &source.pixels[static_cast<size_t>(tap.nearest) * sourceWidth];
        std::uint32_t* out = &result.pixels[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            const std::uint32_t under = nearestRow[columns[static_cast<size_t>(x)].nearest];
            if ((under >> 24) == 0) {
                out[x] = 0;
                continue;
            }
            Premultiplied sum{0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const Premultiplied& p = across[static_cast<size_t>(tap.index[k]) * width + x];
                const float w = tap.weight[k];
                sum.a += w * p.a;
                sum.r += w * p.r;
                sum.g += w * p.g;
                sum.b += w * p.b;
            }
            out[x] = Pack(sum, under);
        }
    }
    return result;
}

Image ResampleKeyed(const Image& source, int width, int height, std::uint32_t keyRgb) {
    keyRgb &= 0x00FFFFFF;
    Image holes = source;
    for (std::uint32_t& pixel : holes.pixels)
        pixel = (pixel & 0x00FFFFFF) == keyRgb ? 0 : (pixel | 0xFF000000);
    Image result = Resample(holes, width, height);
    // Next to a hole the filtered alpha is partial; the colour is already the visible pixels'.
    // A filtered colour that comes out as the key (an overshoot clamped onto it) moves one step
    // off it, or it would become a hole.
    for (std::uint32_t& pixel : result.pixels) {
        if ((pixel >> 24) == 0) {
            pixel = 0xFF000000 | keyRgb;
            continue;
        }
        pixel |= 0xFF000000;
        if ((pixel & 0x00FFFFFF) == keyRgb) pixel ^= 0x000100;  // one step of green
    }
    return result;
}

}  // namespace scale
