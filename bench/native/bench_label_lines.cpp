// Line breaking of long label texts: the time must grow linearly with the text.
#include "controls/portable/LabelLayout.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Proportional widths between 4 and 11 pixels, in the manner of a small UI font.
int Measure(const char* text, std::size_t length) {
    int width = 0;
    for (std::size_t i = 0; i < length; ++i) width += 4 + (static_cast<unsigned char>(text[i]) & 7);
    return width;
}

bool ChineseLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

std::string MixedText(std::size_t size) {
    static const char* const kWords[] = {
        "launcher", "\xD6\xD0\xCE\xC4", "a", "server", "\xD3\xCE\xCF\xB7\xB5\xC7\xC2\xBC",
        "x",        "title\r\n"};
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += kWords[i % 7];
        text += ' ';
    }
    text.resize(size);
    return text;
}

void BM_BreakWords(benchmark::State& state) {
    const std::string text = MixedText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto lines = controls::BreakLabelLines(text, 300, Measure, ChineseLeadByte);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BreakWords)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity(benchmark::oN);

// No spaces at all: every line is cut at the last byte that fits.
void BM_BreakOneLongWord(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), 'w');
    for (auto _ : state) {
        auto lines = controls::BreakLabelLines(text, 300, Measure, ChineseLeadByte);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BreakOneLongWord)
    ->RangeMultiplier(4)
    ->Range(16 << 10, 1 << 20)
    ->Complexity(benchmark::oN);

}  // namespace
