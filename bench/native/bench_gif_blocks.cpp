// Splitting a 1,000-frame GIF into its frame streams, as a load does before decoding.
#include "controls/portable/GifBlocks.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "../../tests/unit/support/GifBuilder.h"

namespace {

// The 32 x 24 frames stay inside the 64 x 48 screen: the offsets reach at most 31 and 23, so the
// far edges end at 63 and 47.
std::vector<std::uint8_t> AnimatedGif(int frames) {
    std::vector<testgif::Rgb> colors(16);
    for (int i = 0; i < 16; ++i) colors[i] = {std::uint8_t(i * 16), std::uint8_t(255 - i * 16), 0};
    testgif::GifBuilder gif;
    gif.Screen(64, 48, colors).Application();
    for (int i = 0; i < frames; ++i) {
        gif.Control(10, i % 4, i % 2 ? 0 : -1).Image(i % 32, i % 24, 32, 24, i % 16);
        if (i % 100 == 0) gif.Comment("marker");
    }
    return gif.Trailer().Bytes();
}

void BM_ParseAndSplit(benchmark::State& state) {
    const std::vector<std::uint8_t> data = AnimatedGif(static_cast<int>(state.range(0)));
    // Kept outside the loop so that its capacity is reused and most frames need no new allocation.
    std::vector<std::uint8_t> stream;
    for (auto _ : state) {
        controls::gif::BlockParser parser(data.data(), data.size());
        parser.ReadScreen();
        std::size_t count = parser.CountFrames(controls::gif::kMaxFrames);
        // Counting walks the blocks, so the parser goes back to the start before the frames are
        // extracted.
        parser.Rewind();
        controls::gif::Frame frame;
        while (parser.ExtractFrame(frame)) {
            // Sized first, because WriteFrameStream gets a bare pointer and no length.
            stream.resize(parser.FrameStreamSize(frame));
            parser.WriteFrameStream(frame, stream.data());
            benchmark::DoNotOptimize(stream.data());
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ParseAndSplit)->Arg(30)->Arg(1000);

}  // namespace
