// Enlarging the sample login background's size (860 x 560, a shadow, holes) once at start-up,
// at the factors a skin may have: the time a scaled launcher adds before its first window.
#include "app/portable/Resample.h"
#include "app/portable/Scale.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

scale::Image Background() {
    scale::Image image;
    image.width = 860;
    image.height = 560;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool margin = x < 16 || y < 16 || x >= 844 || y >= 544;
            const std::uint32_t alpha =
                margin ? static_cast<std::uint32_t>((x + y) % 3 ? 0 : 64) : 255;
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                alpha << 24 | static_cast<std::uint32_t>(x & 0xFF) << 16 |
                static_cast<std::uint32_t>(y & 0xFF) << 8 | 0x40;
        }
    }
    return image;
}

void EnlargeBackground(benchmark::State& state) {
    const scale::Image source = Background();
    const int percent = static_cast<int>(state.range(0));
    for (auto _ : state) {
        scale::Image result = scale::Resample(source, scale::Apply(source.width, percent),
                                              scale::Apply(source.height, percent));
        benchmark::DoNotOptimize(result.pixels.data());
    }
    state.SetLabel(std::to_string(percent) + " %");
}
BENCHMARK(EnlargeBackground)->Arg(125)->Arg(150)->Arg(200)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
