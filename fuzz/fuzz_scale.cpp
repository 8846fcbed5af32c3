// Fuzzes the scale key's reading, the rounding of positions and sizes, and the enlarging of
// images with text and pixels of any shape. Under the sanitizers it is first an undefined-
// behaviour fuzzer; it also checks facts that do not repeat the arithmetic: the range of every
// factor, what a valid value looks like, the rounding's distance from the exact product, and
// the shape an enlarged image keeps.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/portable/Resample.h"
#include "app/portable/Scale.h"

namespace {

#define Check(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "failed: %s\n", #condition), std::abort()))

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

int Read32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The key's value: the whole input as text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const scale::Setting setting = scale::ParseSetting(text);
    const std::string value = Trimmed(text);
    switch (setting.kind) {
        case scale::Setting::Kind::Percent:
            Check(setting.percent >= 100 && setting.percent <= 300);
            // A number is digits only, or nothing at all (unscaled).
            Check(value.find_first_not_of("0123456789") == std::string::npos);
            Check(value.empty() ? setting.percent == 100
                                : std::atoi(value.c_str()) == setting.percent);
            break;
        case scale::Setting::Kind::Auto:
            Check(value.size() == 4);
            break;
        case scale::Setting::Kind::Invalid:
            Check(!value.empty());
            break;
    }

    if (size < 12) return 0;
    // A DPI, a value and a factor from the first bytes.
    const int dpi = Read32(data);
    const int number = Read32(data + 4);
    const int percent = 100 + static_cast<int>(static_cast<std::uint32_t>(Read32(data + 8)) % 201);
    const int forDpi = scale::PercentForDpi(dpi);
    Check(forDpi >= 100 && forDpi <= 300 && forDpi % 25 == 0);
    const int factor = scale::Percent(setting, dpi);
    Check(factor >= 100 && factor <= 300);

    // Rounded once: within half a pixel of the exact product, or held at the int limit.
    const int scaled = scale::Apply(number, percent);
    const long long exact100 = static_cast<long long>(number) * percent;  // 100 times the product
    const long long error = static_cast<long long>(scaled) * 100 - exact100;
    if (scaled != INT_MAX && scaled != INT_MIN) Check(error >= -50 && error <= 50);
    Check(scale::Apply(number, 100) == number);
    if (number != INT_MIN && scaled != INT_MAX && scaled != INT_MIN)
        Check(scale::Apply(-number, percent) == -scaled);
    const int system = scale::ApplyToSystemSize(number, percent, dpi);
    (void)system;

    // An image from the rest: up to 8 x 8 pixels, enlarged to the factor.
    if (size < 14) return 0;
    const int width = 1 + data[12] % 8, height = 1 + data[13] % 8;
    scale::Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) {
        std::uint32_t pixel = 0;
        const size_t at = 14 + static_cast<size_t>(i) * 4;
        if (at + 4 <= size) std::memcpy(&pixel, data + at, 4);
        image.pixels.push_back(pixel);
    }
    const int outWidth = scale::Apply(width, percent), outHeight = scale::Apply(height, percent);
    const scale::Image result = scale::Resample(image, outWidth, outHeight);
    Check(result.width == outWidth && result.height == outHeight);
    Check(result.pixels.size() == static_cast<size_t>(outWidth) * outHeight);
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            const int sx = (2 * x + 1) * width / (2 * outWidth);
            const int sy = (2 * y + 1) * height / (2 * outHeight);
            const bool hole = (image.pixels[static_cast<size_t>(sy) * width + sx] >> 24) == 0;
            const std::uint32_t pixel = result.pixels[static_cast<size_t>(y) * outWidth + x];
            Check(((pixel >> 24) == 0) == hole);
        }
    }
    const scale::Image keyed = scale::ResampleKeyed(image, outWidth, outHeight, 0x00FF00);
    for (size_t i = 0; i < keyed.pixels.size(); ++i) Check((keyed.pixels[i] >> 24) == 0xFF);
    return 0;
}
