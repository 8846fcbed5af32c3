#pragma once
// Where the game window and its controls go: the first placement on the screen, the layout of
// the browser and the ten buttons on every resize, and the small sums behind the skin.
#include <array>
#include <functional>
#include <string>

namespace gamewindow {

// A window rectangle as MoveWindow takes it.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Box& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// The height of the band at the top that the browser leaves to the title, picture and buttons.
constexpr int kTopBand = 31;
// The title label's fixed size and the picture's size before its picture is loaded.
constexpr int kTitleWidth = 70;
constexpr int kTitleHeight = 18;
constexpr int kPictureWidth = 2;
constexpr int kPictureHeight = 20;

// One of the ten skinned buttons: its role word in the key names and its control id.
struct ButtonRole {
    const char* role;
    int id;
};
// The order in which the skin is loaded into the buttons.
extern const std::array<ButtonRole, 10> kSkinOrder;
// The order in which the buttons are laid out.
extern const std::array<ButtonRole, 10> kLayoutOrder;

// "game_" + role + "btn_" + suffix, e.g. ButtonKey("close", "posx") is "game_closebtn_posx".
std::string ButtonKey(const char* role, const char* suffix);

// 10 % from the left and the top of the screen, 75 % of its width and height, each product
// truncated toward zero.
Box InitialPlacement(int screenWidth, int screenHeight);

// A colour component from its configured number: the low 8 bits (300 gives 44, -1 gives 255).
int ColourComponent(int value);

// The browser below the top band (at the skin's scale, in percent), over the whole width;
// never a negative height.
Box BrowserBox(int clientWidth, int clientHeight, int percent = 100);

// A button whose posx is measured from the right edge of the client area. Sums that would not
// fit an int are held at its limits.
Box ButtonBox(int clientWidth, int posx, int posy, int width, int height);

// Every button's place for a client area `clientWidth` wide, from the configuration's text
// values (read through `value` on each call, with the atoi rules, each then taken to the skin's
// scale), in layout order.
struct ButtonPlace {
    int id;
    Box box;
};
using ValueLookup = std::function<std::string(const std::string& key)>;
std::array<ButtonPlace, 10> LayoutButtons(int clientWidth, const ValueLookup& value,
                                          int percent = 100);

}  // namespace gamewindow
