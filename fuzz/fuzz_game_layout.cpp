// Fuzzes the game window's button layout with configuration texts of any shape. Under the
// sanitizers it is first an undefined-behaviour fuzzer (no overflow, whatever the texts say);
// it also checks the layout against facts that do not repeat its arithmetic: the C library's
// reading of each number, the right edge the buttons are anchored to, each button reading its
// own keys only, and the browser's band.
#include "game/portable/GameLayout.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

#define Check(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "failed: %s\n", #condition), std::abort()))

// A configuration number as the C library reads it (strtoll: the same spaces, sign and digits
// as atoi), held inside the int range.
long long CNumber(const std::string& text) {
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return value;
}

using Table = std::map<std::string, std::string>;

std::string Lookup(const Table& table, const std::string& key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
}

std::array<gamewindow::ButtonPlace, 10> Layout(int clientWidth, const Table& table) {
    return gamewindow::LayoutButtons(
        clientWidth, [&table](const std::string& key) { return Lookup(table, key); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes give the client width (as WM_SIZE gives it, 0 to 65535); the rest is
    // cut at zero bytes into the forty values in layout order.
    const int clientWidth = data[0] | (data[1] << 8);
    Table table;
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

    const auto places = Layout(clientWidth, table);
    // One pixel wider: every button moves one pixel right, unless held at the int limit.
    const auto wider = Layout(clientWidth + 1, table);
    for (size_t i = 0; i < places.size(); ++i) {
        const char* role = gamewindow::kLayoutOrder[i].role;
        auto number = [&](const char* suffix) {
            return CNumber(Lookup(table, gamewindow::ButtonKey(role, suffix)));
        };
        const gamewindow::Box& box = places[i].box;
        Check(places[i].id == gamewindow::kLayoutOrder[i].id);
        Check(box.y == number("posy"));
        Check(box.width == number("width"));
        Check(box.height == number("height"));

        // posx is the distance from the right edge; beyond the int range x stays at its limit.
        const long long fromRight = static_cast<long long>(clientWidth) - box.x;
        if (box.x != INT_MIN && box.x != INT_MAX) Check(fromRight == number("posx"));
        if (box.x == INT_MAX) Check(clientWidth - number("posx") >= INT_MAX);
        if (box.x == INT_MIN) Check(clientWidth - number("posx") <= INT_MIN);

        const gamewindow::Box& moved = wider[i].box;
        Check(box.x == INT_MAX ? moved.x == INT_MAX : moved.x == box.x + 1);
        Check(moved.y == box.y && moved.width == box.width && moved.height == box.height);
    }

    // Each button reads its own keys only: with every button given the next one's values, each
    // lands where the next one was.
    Table rotated;
    for (size_t i = 0; i < 10; ++i) {
        for (const char* suffix : suffixes) {
            const char* next = gamewindow::kLayoutOrder[(i + 1) % 10].role;
            rotated[gamewindow::ButtonKey(gamewindow::kLayoutOrder[i].role, suffix)] =
                Lookup(table, gamewindow::ButtonKey(next, suffix));
        }
    }
    const auto shifted = Layout(clientWidth, rotated);
    for (size_t i = 0; i < 10; ++i) Check(shifted[i].box == places[(i + 1) % 10].box);

    // The browser fills the client area below the top band, never with a negative height.
    const int clientHeight = data[1];
    const gamewindow::Box browser = gamewindow::BrowserBox(clientWidth, clientHeight);
    Check(browser.x == 0 && browser.y == gamewindow::kTopBand && browser.width == clientWidth);
    Check(browser.height >= 0);
    Check(clientHeight < gamewindow::kTopBand || browser.y + browser.height == clientHeight);
    return 0;
}
