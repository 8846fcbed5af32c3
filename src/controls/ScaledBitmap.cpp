/*
 * Enlarges a bitmap by reading its pixels into a plain 32-bit image, resampling that in memory and
 * copying the result into a new DIB section. Both public functions share this path and differ only
 * in the resampling step they pass to Scale; a failure at either end comes out as null.
 */
#include "controls/ScaledBitmap.h"

#include <cstring>
#include <new>

#include "app/portable/Resample.h"
#include "app/portable/Scale.h"
#include "winlib/Handles.h"

namespace controls {

namespace {

BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down, so the first pixel in memory is the
    // top left one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The bitmap's pixels as 0x00RRGGBB (the alpha byte is whatever the bitmap holds).
scale::Image ReadPixels(HBITMAP bitmap) {
    scale::Image image;
    BITMAP described{};
    if (!bitmap || !::GetObjectA(bitmap, sizeof described, &described)) return image;
    image.width = described.bmWidth;
    image.height = described.bmHeight < 0 ? -described.bmHeight : described.bmHeight;
    if (image.Empty()) return scale::Image();
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    BITMAPINFO info = TopDown32(image.width, image.height);
    winlib::WindowDC screen(nullptr);
    // GetDIBits returns the number of rows copied, so a partial read counts as a failure too. The
    // bitmap must not be selected into a DC during the call.
    if (::GetDIBits(screen, bitmap, 0, static_cast<UINT>(image.height), image.pixels.data(), &info,
                    DIB_RGB_COLORS) != image.height)
        return scale::Image();
    return image;
}

HBITMAP MakeBitmap(const scale::Image& image) {
    if (image.Empty()) return nullptr;
    BITMAPINFO info = TopDown32(image.width, image.height);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) ::DeleteObject(bitmap);
        return nullptr;
    }
    // One copy is enough because 32-bit rows need no padding: a row of 3 pixels takes exactly 12
    // bytes in both buffers.
    std::memcpy(bits, image.pixels.data(), image.pixels.size() * sizeof(image.pixels[0]));
    return bitmap;
}

template <class Enlarge>
HBITMAP Scale(HBITMAP source, int percent, Enlarge enlarge) {
    try {
        scale::Image image = ReadPixels(source);
        if (image.Empty()) return nullptr;
        return MakeBitmap(enlarge(image, scale::Apply(image.width, percent),
                                  scale::Apply(image.height, percent)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

HBITMAP ScaleBitmap(HBITMAP source, int percent) {
    return Scale(source, percent, [](scale::Image& image, int width, int height) {
        // The alpha byte read from the source may be anything, so it is set to 255 before
        // resampling.
        for (std::uint32_t& pixel : image.pixels) pixel |= 0xFF000000;
        return scale::Resample(image, width, height);
    });
}

HBITMAP ScaleKeyedBitmap(HBITMAP source, int percent, COLORREF key) {
    // A COLORREF keeps red in its low byte, the image keeps blue there: RGB(255, 128, 0) is
    // 0x000080FF and becomes 0x00FF8000.
    const std::uint32_t keyRgb = static_cast<std::uint32_t>(GetRValue(key)) << 16 |
                                 static_cast<std::uint32_t>(GetGValue(key)) << 8 | GetBValue(key);
    return Scale(source, percent, [keyRgb](scale::Image& image, int width, int height) {
        return scale::ResampleKeyed(image, width, height, keyRgb);
    });
}

}  // namespace controls
