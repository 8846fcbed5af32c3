// Fuzzes the game window's button layout with configuration texts of any shape: the numbers
// follow the atoi rules, and x is the client width minus posx held inside the int range,
// whatever the texts say (no overflow for the sanitizers to find).
#include "app/portable/Values.h"
#include "game/portable/GameLayout.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

#define Check(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "failed: %s\n", #condition), std::abort()))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes give the client width (as WM_SIZE gives it, 0 to 65535); the rest is
    // cut at zero bytes into the forty values in layout order.
    const int clientWidth = data[0] | (data[1] << 8);
    std::map<std::string, std::string> table;
    std::string current;
    size_t index = 0;
    const char* suffixes[] = {"posx", "posy", "width", "height"};
    auto keyAt = [&](size_t i) {
        return gamewindow::ButtonKey(gamewindow::kLayoutOrder[(i / 4) % 10].role, suffixes[i % 4]);
    };
    for (size_t i = 2; i < size && index < 40; ++i) {
        if (data[i] == 0) {
            table[keyAt(index++)] = current;
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (index < 40) table[keyAt(index)] = current;

    auto lookup = [&table](const std::string& key) {
        auto it = table.find(key);
        return it == table.end() ? std::string() : it->second;
    };
    auto places = gamewindow::LayoutButtons(clientWidth, lookup);
    for (size_t i = 0; i < places.size(); ++i) {
        const char* role = gamewindow::kLayoutOrder[i].role;
        const long long posx = values::ToInt(lookup(gamewindow::ButtonKey(role, "posx")));
        long long x = clientWidth - posx;
        if (x > INT_MAX) x = INT_MAX;
        if (x < INT_MIN) x = INT_MIN;
        Check(places[i].id == gamewindow::kLayoutOrder[i].id);
        Check(places[i].box.x == x);
        Check(places[i].box.y == values::ToInt(lookup(gamewindow::ButtonKey(role, "posy"))));
        Check(places[i].box.width == values::ToInt(lookup(gamewindow::ButtonKey(role, "width"))));
    }
    const gamewindow::Box browser = gamewindow::BrowserBox(clientWidth, data[1]);
    Check(browser.height >= 0);
    return 0;
}
