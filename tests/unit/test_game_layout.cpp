/*
 * Checks the arithmetic behind the game window: its first position, the browser area under the
 * title band, the place of each title button and the names of the configuration keys. The
 * functions take numbers and a lookup function, so no window is needed. LayoutButtons asks the
 * lookup for four values per button, reads them as numbers, scales them and measures from the
 * right edge of the client area. The tests lean on rounding, overflow and odd input, where a wrong
 * result would put a button out of reach.
 */
#include <climits>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "game/portable/GameLayout.h"
#include "res/resource.h"

namespace gamewindow {
// How a failed comparison shows a box.
void PrintTo(const Box& b, std::ostream* out) {
    *out << b.x << ',' << b.y << ' ' << b.width << 'x' << b.height;
}
}  // namespace gamewindow

namespace {

using gamewindow::Box;

TEST(GameWindowPlacement, TenPercentInAndThreeQuartersOfTheScreen) {
    struct Case {
        int width, height;
        Box expected;
    };
    // Position and size are truncated separately. For 1366 x 768 the offsets 136.6 and 76.8 become
    // 136 and 76, and the width 1024.5 becomes 1024.
    const Case cases[] = {
        {1920, 1080, {192, 108, 1440, 810}},
        {1366, 768, {136, 76, 1024, 576}},  // 136.6 and 1024.5 truncate
        {1280, 1024, {128, 102, 960, 768}},
        {1, 1, {0, 0, 0, 0}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gamewindow::InitialPlacement(c.width, c.height), c.expected)
            << c.width << 'x' << c.height;
}

TEST(GameWindowTitleColour, KeepsTheLowEightBits) {
    // The value wraps instead of being held at the limits: 300 is 256 + 44 and gives 44, and -1
    // has all bits set and gives 255.
    const std::pair<int, int> cases[] = {{0, 0},    {128, 128},     {255, 255},
                                         {256, 0},  {300, 44},      {-1, 255},
                                         {-256, 0}, {INT_MAX, 255}, {INT_MIN, 0}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(gamewindow::ColourComponent(value), expected) << value;
}

TEST(GameWindowLayout, BrowserFillsTheClientBelowTheBand) {
    struct Case {
        int cx, cy;
        Box expected;
    };
    // The band takes 31 pixels, so 700 leaves 669. The top stays at 31 even when the client is
    // smaller than the band.
    const Case cases[] = {
        {1000, 700, {0, 31, 1000, 669}},
        {1, 32, {0, 31, 1, 1}},
        {500, 31, {0, 31, 500, 0}},
        {0, 0, {0, 31, 0, 0}},  // minimised: nothing to show, never a negative height
    };
    for (const Case& c : cases)
        EXPECT_EQ(gamewindow::BrowserBox(c.cx, c.cy), c.expected) << c.cx << 'x' << c.cy;
}

TEST(GameWindowLayout, ButtonsAreMeasuredFromTheRightEdge) {
    struct Case {
        int cx, posx;
        int expectedX;
    };
    // The left edge is cx - posx, so 1000 and 30 give 970. With 65535 and INT_MIN the difference
    // does not fit an int, while 0 - INT_MAX still does and must come out exact.
    const Case cases[] = {
        {1000, 30, 970},
        {1000, 0, 1000},            // left edge on the right edge: out of sight
        {1000, 1200, -200},         // beyond the width: left of the client area
        {1000, -10, 1010},          // negative: beyond the right edge
        {0, 30, -30},               // minimised client
        {65535, INT_MIN, INT_MAX},  // held at the limit instead of overflowing
        {0, INT_MAX, -INT_MAX},
    };
    for (const Case& c : cases) {
        Box b = gamewindow::ButtonBox(c.cx, c.posx, 5, 25, 20);
        EXPECT_EQ(b, (Box{c.expectedX, 5, 25, 20})) << "cx " << c.cx << " posx " << c.posx;
    }
}

// A configuration as the store holds it: text values, absent keys read as empty text.
struct Keys {
    std::map<std::string, std::string> table;
    // Holds the name of each key that was asked for, found or not, so a test can tell which keys
    // the layout reads.
    std::set<std::string> asked;
    // The returned function points back to this object, so the Keys must outlive it. It searches
    // with find, because operator[] would add the absent keys to the table.
    gamewindow::ValueLookup Lookup() {
        return [this](const std::string& key) {
            asked.insert(key);
            auto it = table.find(key);
            return it == table.end() ? std::string() : it->second;
        };
    }
};

TEST(GameWindowLayout, PlacesEveryButtonFromItsOwnKeysInLayoutOrder) {
    Keys keys;
    // The values are deliberately untidy. A leading blank and a plus sign are accepted, reading
    // stops at the first character that is no digit, and text without a number counts as 0. The
    // cache button's -12 moves it to 1000 + 12 = 1012.
    keys.table = {{"game_closebtn_posx", "30"},  {"game_closebtn_posy", "5"},
                  {"game_closebtn_width", "25"}, {"game_closebtn_height", "20"},
                  {"game_paybtn_posx", "504px"}, {"game_paybtn_posy", " 4"},
                  {"game_paybtn_width", "60"},   {"game_paybtn_height", "abc"},
                  {"game_cachebtn_posx", "-12"}, {"game_cachebtn_posy", "+7"}};
    auto places = gamewindow::LayoutButtons(1000, keys.Lookup());

    const int order[] = {IDC_GAME_CLOSE, IDC_GAME_WIN,     IDC_GAME_MINI,    IDC_GAME_TRAY,
                         IDC_GAME_CACHE, IDC_GAME_REFRESH, IDC_GAME_SERVICE, IDC_GAME_FORUM,
                         IDC_GAME_WEB,   IDC_GAME_PAY};
    for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i].id, order[i]) << i;

    EXPECT_EQ(places[0].box, (Box{970, 5, 25, 20}));  // close
    EXPECT_EQ(places[4].box, (Box{1012, 7, 0, 0}));   // cache
    EXPECT_EQ(places[9].box, (Box{496, 4, 60, 0}));   // pay: "504px" reads 504, "abc" 0
    // A button without keys sits on the right edge with no size.
    EXPECT_EQ(places[1].box, (Box{1000, 0, 0, 0}));

    // Forty keys, each asked for: nothing is cached between passes.
    EXPECT_EQ(keys.asked.size(), 40u);
    EXPECT_TRUE(keys.asked.count("game_servicebtn_height"));
    EXPECT_TRUE(keys.asked.count("game_refreshbtn_posx"));
}

TEST(GameWindowLayout, ReadsTheKeysAgainOnEveryPass) {
    Keys keys;
    keys.table["game_winbtn_posx"] = "60";
    EXPECT_EQ(gamewindow::LayoutButtons(800, keys.Lookup())[1].box.x, 740);
    // The same Keys object is changed between two passes. The second result, 800 - 90 = 710, shows
    // that a changed configuration takes effect without a restart.
    keys.table["game_winbtn_posx"] = "90";
    EXPECT_EQ(gamewindow::LayoutButtons(800, keys.Lookup())[1].box.x, 710);
}

TEST(GameWindowLayout, AScaledSkinScalesTheBandAndEveryButtonKey) {
    struct Case {
        int percent;
        Box browser;  // client 1000 x 700
        Box close;    // posx 30, posy 5, 25 x 20
    };
    // Each value is scaled on its own and rounded to the nearest whole number, halves upwards. At
    // 125 percent posx 30 becomes 37.5, then 38, and the left edge is 1000 - 38 = 962; posy 5
    // becomes 6.25 and stays at 6. The client size is not scaled.
    const Case cases[] = {
        {100, {0, 31, 1000, 669}, {970, 5, 25, 20}},
        {125, {0, 39, 1000, 661}, {962, 6, 31, 25}},  // 38.75, 37.5, 6.25, 31.25
        {150, {0, 47, 1000, 653}, {955, 8, 38, 30}},  // 46.5, 45, 7.5, 37.5
        {200, {0, 62, 1000, 638}, {940, 10, 50, 40}},
        {300, {0, 93, 1000, 607}, {910, 15, 75, 60}},
    };
    for (const Case& c : cases) {
        Keys keys;
        keys.table = {{"game_closebtn_posx", "30"},
                      {"game_closebtn_posy", "5"},
                      {"game_closebtn_width", "25"},
                      {"game_closebtn_height", "20"}};
        EXPECT_EQ(gamewindow::BrowserBox(1000, 700, c.percent), c.browser) << c.percent;
        EXPECT_EQ(gamewindow::LayoutButtons(1000, keys.Lookup(), c.percent)[0].box, c.close)
            << c.percent;
    }
    // Below the scaled band the browser has no height, never a negative one.
    EXPECT_EQ(gamewindow::BrowserBox(500, 40, 200), (Box{0, 62, 500, 0}));
    // Extreme numbers stay inside the int range at every factor.
    Keys keys;
    // Both numbers are already at the ends of the int range before being multiplied by three. The
    // results have to be held at the limit, since a wrapped value would change its sign.
    keys.table = {{"game_closebtn_posx", "-2147483648"}, {"game_closebtn_width", "2147483647"}};
    const Box extreme = gamewindow::LayoutButtons(65535, keys.Lookup(), 300)[0].box;
    EXPECT_EQ(extreme.x, INT_MAX);
    EXPECT_EQ(extreme.width, INT_MAX);
}

TEST(GameWindowSkin, EveryButtonIsSkinnedOnceAndKeysFollowTheRoleWord) {
    std::set<int> skinned, laidOut;
    // Collects the ids of both tables as sets, because the skin order and the layout order differ
    // on purpose of this check: a button missing from either table would make the sets unequal.
    for (const auto& b : gamewindow::kSkinOrder) skinned.insert(b.id);
    for (const auto& b : gamewindow::kLayoutOrder) laidOut.insert(b.id);
    EXPECT_EQ(skinned.size(), 10u);
    EXPECT_EQ(skinned, laidOut);
    EXPECT_STREQ(gamewindow::kSkinOrder[0].role, "refresh");
    EXPECT_STREQ(gamewindow::kSkinOrder[9].role, "service");
    // The key is "game_", the role word, "btn_" and the property. A changed role word would
    // therefore silently detach a button from the keys in existing configurations.
    EXPECT_EQ(gamewindow::ButtonKey("forum", "over"), "game_forumbtn_over");
    EXPECT_EQ(gamewindow::ButtonKey("close", "tips"), "game_closebtn_tips");
}

}  // namespace
