// One layout pass of the game window's ten buttons, reading the forty keys from a table the
// size of the sample configuration, as every resize does.
#include "game/portable/GameLayout.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

std::map<std::string, std::string> SampleTable() {
    std::map<std::string, std::string> table;
    int i = 0;
    for (const auto& button : gamewindow::kLayoutOrder) {
        for (const char* suffix :
             {"posx", "posy", "width", "height", "normal", "down", "over", "tips", "url"})
            table[gamewindow::ButtonKey(button.role, suffix)] = std::to_string(30 + 7 * i++);
    }
    for (int k = 0; k < 30; ++k) table["other_key_" + std::to_string(k)] = "value";
    return table;
}

void LayoutPass(benchmark::State& state) {
    const auto table = SampleTable();
    auto lookup = [&table](const std::string& key) {
        auto it = table.find(key);
        return it == table.end() ? std::string() : it->second;
    };
    int width = 900;
    for (auto _ : state) {
        auto places = gamewindow::LayoutButtons(width, lookup);
        benchmark::DoNotOptimize(places);
        width = width == 900 ? 901 : 900;
    }
}
BENCHMARK(LayoutPass);

}  // namespace
