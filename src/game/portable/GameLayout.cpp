/*
 * Turns sizes and configured numbers into rectangles and keys; it moves no window itself.
 * LayoutButtons walks kLayoutOrder, builds each key with ButtonKey, reads it through the caller's
 * lookup, scales the number and hands it to ButtonBox. Client sizes come in as real pixels and are
 * not scaled.
 */
#include "game/portable/GameLayout.h"

#include <climits>

#include "app/portable/Scale.h"
#include "app/portable/Values.h"
#include "res/resource.h"

namespace gamewindow {

// Holds the same ten pairs as kLayoutOrder. A row removed while the size stays 10 still compiles
// and leaves a null role, which ButtonKey cannot make a string from.
const std::array<ButtonRole, 10> kSkinOrder = {{
    {"refresh", IDC_GAME_REFRESH},
    {"cache", IDC_GAME_CACHE},
    {"close", IDC_GAME_CLOSE},
    {"win", IDC_GAME_WIN},
    {"mini", IDC_GAME_MINI},
    {"tray", IDC_GAME_TRAY},
    {"pay", IDC_GAME_PAY},
    {"web", IDC_GAME_WEB},
    {"forum", IDC_GAME_FORUM},
    {"service", IDC_GAME_SERVICE},
}};

const std::array<ButtonRole, 10> kLayoutOrder = {{
    {"close", IDC_GAME_CLOSE},
    {"win", IDC_GAME_WIN},
    {"mini", IDC_GAME_MINI},
    {"tray", IDC_GAME_TRAY},
    {"cache", IDC_GAME_CACHE},
    {"refresh", IDC_GAME_REFRESH},
    {"service", IDC_GAME_SERVICE},
    {"forum", IDC_GAME_FORUM},
    {"web", IDC_GAME_WEB},
    {"pay", IDC_GAME_PAY},
}};

namespace {
int Clamp(long long value) {
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}
}  // namespace

std::string ButtonKey(const char* role, const char* suffix) {
    return std::string("game_") + role + "btn_" + suffix;
}

Box InitialPlacement(int screenWidth, int screenHeight) {
    Box box;
    box.x = static_cast<int>(screenWidth * 0.1);
    box.y = static_cast<int>(screenHeight * 0.1);
    box.width = static_cast<int>(screenWidth * 0.75);
    box.height = static_cast<int>(screenHeight * 0.75);
    return box;
}

int ColourComponent(int value) {
    return static_cast<int>(static_cast<unsigned>(value) & 0xFFu);
}

// A client area no taller than the band gives height 0, with y still at the band's lower edge.
Box BrowserBox(int clientWidth, int clientHeight, int percent) {
    const int band = scale::Apply(kTopBand, percent);
    Box box;
    box.y = band;
    box.width = clientWidth;
    box.height = clientHeight > band ? clientHeight - band : 0;
    return box;
}

Box ButtonBox(int clientWidth, int posx, int posy, int width, int height) {
    Box box;
    // Widened before subtracting, since a large negative posx would overflow int. Width 1000 and
    // posx 40 put the left edge at 960, so a button wider than 40 is cut off.
    box.x = Clamp(static_cast<long long>(clientWidth) - posx);
    box.y = posy;
    box.width = width;
    box.height = height;
    return box;
}

std::array<ButtonPlace, 10> LayoutButtons(int clientWidth, const ValueLookup& value, int percent) {
    std::array<ButtonPlace, 10> places{};
    for (size_t i = 0; i < kLayoutOrder.size(); ++i) {
        const char* role = kLayoutOrder[i].role;
        auto number = [&](const char* suffix) {
            return scale::Apply(values::ToInt(value(ButtonKey(role, suffix))), percent);
        };
        places[i].id = kLayoutOrder[i].id;
        places[i].box = ButtonBox(clientWidth, number("posx"), number("posy"), number("width"),
                                  number("height"));
    }
    return places;
}

}  // namespace gamewindow
