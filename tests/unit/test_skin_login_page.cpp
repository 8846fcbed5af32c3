// Where the login page appears for a configured browser rectangle.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tools/skincheck/LoginPage.h"

namespace {

// Puts the visible rectangle and both flags into one string, so a flag that is set unexpectedly
// fails a case just as a wrong number does.
std::string Text(const skin::LoginPagePlace& p) {
    const skin::PixelRect& v = p.visible;
    return std::to_string(v.x) + "," + std::to_string(v.y) + " " + std::to_string(v.width) + "x" +
           std::to_string(v.height) + (p.beyondPage ? " beyond-page" : "") +
           (p.beyondImage ? " beyond-image" : "");
}

struct PlaceCase {
    const char* what;
    // The rectangle as configured, then the size of the background image, where -1 means that it
    // is unknown and cuts nothing off.
    int posx, posy, width, height, imageWidth, imageHeight;
    const char* expected;  // visible x,y WxH and the flags
};

// The page starts 20 pixels right of and below the corner, is at most 1130x755, and is then cut by
// the image. For 700,10 and 300x100 on 860x560 it would run from 720 to 1000, so 860 - 720 = 140
// columns are left. At the int limits adding 20 would overflow an int, so the sum needs a wider
// type.
TEST(LoginPage, ShowsTwentyPixelsInsideItsRectangle) {
    const PlaceCase cases[] = {
        {"the sample skin", 8, 56, 824, 456, 860, 560, "28,76 804x436"},
        {"a skin laid out as the page's own rectangle", 28, 76, 804, 436, 860, 560,
         "48,96 784x416"},
        {"the background's size unknown: no cut by it", 28, 76, 804, 436, -1, -1, "48,96 784x416"},
        {"21 pixels leave one column", 0, 0, 21, 100, -1, -1, "20,20 1x80"},
        {"20 pixels leave nothing", 0, 0, 20, 100, -1, -1, "0,0 0x0"},
        {"a negative size is no size", 10, 10, -50, 100, -1, -1, "0,0 0x0"},
        {"the page ends 1150 px right of the corner", 0, 0, 1200, 300, -1, -1,
         "20,20 1130x280 beyond-page"},
        {"and 775 px below it", 5, 5, 300, 800, -1, -1, "25,25 280x755 beyond-page"},
        {"the image's right edge cuts it", 700, 10, 300, 100, 860, 560,
         "720,30 140x80 beyond-image"},
        {"above and left of the image", -40, -30, 300, 100, 860, 560, "0,0 260x70 beyond-image"},
        {"entirely outside the image", 900, 10, 300, 100, 860, 560, "0,0 0x0 beyond-image"},
        {"numbers at the int limits", INT_MAX, INT_MAX, INT_MAX, INT_MAX, 860, 560,
         "0,0 0x0 beyond-page beyond-image"},
        {"negative limits", INT_MIN, INT_MIN, INT_MAX, INT_MAX, -1, -1,
         "-2147483628,-2147483628 1130x755 beyond-page"},
    };
    for (const auto& c : cases) {
        const skin::LoginPagePlace place =
            skin::PlaceLoginPage(c.posx, c.posy, c.width, c.height, c.imageWidth, c.imageHeight);
        EXPECT_EQ(Text(place), c.expected) << c.what;
        // The layout size does not depend on the rectangle: even where nothing is visible it stays
        // 1130x755, as only the window's size changes it.
        EXPECT_EQ(place.layoutWidth, 1130) << c.what;
        EXPECT_EQ(place.layoutHeight, 755) << c.what;
    }
}

TEST(LoginPage, ALargerWindowGivesTheSamePlaceAndALargerLayout) {
    // At 150 % display scaling the login window is created larger: the page's own area grows,
    // what shows of it stays.
    const skin::LoginPagePlace place = skin::PlaceLoginPage(8, 56, 824, 456, 860, 560, 1800, 1463);
    EXPECT_EQ(Text(place), "28,76 804x436");
    EXPECT_EQ(place.layoutWidth, 1730);
    EXPECT_EQ(place.layoutHeight, 1243);
}

}  // namespace
