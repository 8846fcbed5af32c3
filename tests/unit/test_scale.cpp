#include "app/portable/Scale.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

using scale::Setting;
using Kind = scale::Setting::Kind;

TEST(ScaleSetting, ValuesOfTheKey) {
    struct Case {
        const char* value;
        Kind kind;
        int percent;
    };
    const Case cases[] = {
        // Unscaled: no key, an empty key, 100.
        {"", Kind::Percent, 100},
        {"   ", Kind::Percent, 100},
        {"100", Kind::Percent, 100},
        {"125", Kind::Percent, 125},
        {"150", Kind::Percent, 150},
        {"175", Kind::Percent, 175},
        {"200", Kind::Percent, 200},
        {"300", Kind::Percent, 300},
        {"130", Kind::Percent, 130},  // any whole percentage, not only quarters
        {"0150", Kind::Percent, 150},
        // The ends' white space is no part of a value (the XML reader drops it too).
        {" 200 ", Kind::Percent, 200},
        {"\t150\r\n", Kind::Percent, 150},
        {"auto", Kind::Auto, 100},
        {"auto ", Kind::Auto, 100},
        {"AUTO", Kind::Auto, 100},
        {"Auto", Kind::Auto, 100},
        // Invalid: shown unscaled, reported by the checker.
        {"abc", Kind::Invalid, 100},
        {"99", Kind::Invalid, 100},
        {"0", Kind::Invalid, 100},
        {"301", Kind::Invalid, 100},
        {"-5", Kind::Invalid, 100},
        {"+150", Kind::Invalid, 100},
        {"150%", Kind::Invalid, 100},
        {"1.5", Kind::Invalid, 100},
        {"150 %", Kind::Invalid, 100},
        {"2 00", Kind::Invalid, 100},
        {"auto2", Kind::Invalid, 100},
        {"au to", Kind::Invalid, 100},
        {"autoauto", Kind::Invalid, 100},
        {"99999999999999999999", Kind::Invalid, 100},
        {"0x96", Kind::Invalid, 100},
    };
    for (const Case& c : cases) {
        const Setting setting = scale::ParseSetting(c.value);
        EXPECT_EQ(static_cast<int>(setting.kind), static_cast<int>(c.kind))
            << '"' << c.value << '"';
        EXPECT_EQ(setting.percent, c.percent) << '"' << c.value << '"';
    }
}

TEST(ScaleSetting, AutoFollowsTheMonitorsDpiToTheNearestQuarter) {
    struct Case {
        int dpi;
        int percent;
    };
    const Case cases[] = {
        {96, 100},
        {120, 125},
        {144, 150},
        {168, 175},
        {192, 200},
        {240, 250},
        {288, 300},
        // Odd DPIs go to the nearest 25 %; exactly between two, the larger.
        {107, 100},  // 111.5 %
        {108, 125},  // 112.5 %
        {110, 125},  // 114.6 %
        {131, 125},  // 136.5 %
        {132, 150},  // 137.5 %
        {150, 150},  // 156.3 %
        {200, 200},  // 208.3 %
        {204, 225},  // 212.5 %
        // Below 96 DPI nothing shrinks; above 300 % nothing grows further.
        {72, 100},
        {1, 100},
        {300, 300},
        {480, 300},
        {INT_MAX, 300},
        // A DPI that could not be read.
        {0, 100},
        {-96, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scale::PercentForDpi(c.dpi), c.percent) << c.dpi << " DPI";
}

TEST(ScaleSetting, PercentOfEachKind) {
    EXPECT_EQ(scale::Percent(scale::ParseSetting(""), 192), 100);
    EXPECT_EQ(scale::Percent(scale::ParseSetting("150"), 192), 150);  // a number ignores the DPI
    EXPECT_EQ(scale::Percent(scale::ParseSetting("auto"), 96), 100);
    EXPECT_EQ(scale::Percent(scale::ParseSetting("auto"), 192), 200);
    EXPECT_EQ(scale::Percent(scale::ParseSetting("150%"), 192), 100);  // invalid: unscaled
}

TEST(ScaleApply, EveryPositionAndSizeRoundedOnce) {
    struct Case {
        int value;
        int percent;
        int scaled;
    };
    const Case cases[] = {
        {0, 200, 0},
        {30, 100, 30},
        {30, 125, 38},  // 37.5: halves away from zero
        {30, 150, 45},
        {30, 175, 53},  // 52.5
        {30, 200, 60},
        {30, 300, 90},
        {-30, 125, -38},  // a negative posx goes as far the other way
        {-30, 175, -53},
        {1, 125, 1},  // 1.25
        {1, 150, 2},  // 1.5
        {2, 125, 3},  // 2.5
        {-1, 150, -2},
        {860, 200, 1720},
        {560, 175, 980},
        {31, 150, 47},  // 46.5: the game window's band
        {70, 125, 88},  // 87.5: the title label
        {18, 125, 23},  // 22.5
        {7, 130, 9},    // 9.1
        // Configuration numbers saturate at the int limits; their products stay there.
        {INT_MAX, 100, INT_MAX},
        {INT_MAX, 200, INT_MAX},
        {INT_MIN, 300, INT_MIN},
        {INT_MIN, 100, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scale::Apply(c.value, c.percent), c.scaled) << c.value << " at " << c.percent;
}

TEST(ScaleApply, SizesTheSystemMadeForItsDpi) {
    struct Case {
        int value;
        int percent;
        int systemDpi;
        int scaled;
    };
    const Case cases[] = {
        // Unscaled skins keep the system's size at any DPI.
        {-12, 100, 96, -12},
        {-24, 100, 192, -24},
        {1200, 100, 144, 1200},
        // A 9-point font is 12 pixels at 96 DPI: doubled for 200 %.
        {-12, 200, 96, -24},
        // At 192 DPI the system already made it 24 pixels: "auto" there keeps it.
        {-24, 200, 192, -24},
        {-24, 150, 192, -18},
        {-15, 125, 120, -15},
        {1200, 200, 96, 2400},
        {2400, 200, 192, 2400},
        {1800, 300, 144, 3600},
        // A DPI that could not be read counts as 96.
        {-12, 200, 0, -24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scale::ApplyToSystemSize(c.value, c.percent, c.systemDpi), c.scaled)
            << c.value << " at " << c.percent << " on " << c.systemDpi << " DPI";
}

TEST(ScaleLoginControl, UnscaledIsTodaysRectangleAndScaledIsItMagnified) {
    using scale::Edges;
    struct Case {
        int left, top, width, height, percent;
        Edges rect;
    };
    const Case cases[] = {
        // 800 x 600 dialog units are 1200 x 975 pixels at 96 DPI.
        {0, 0, 1200, 975, 100, {20, 20, 1150, 775}},
        // Unscaled on a 192-DPI system: the system's size, as without the key.
        {0, 0, 2400, 1950, 100, {20, 20, 2350, 1750}},
        {0, 0, 2400, 1874, 100, {20, 20, 2350, 1674}},
        // A window created away from the origin: its corner is added as the launcher adds it.
        {0, 30, 1200, 975, 100, {20, 50, 1150, 775}},
        // 200 %: 40 px inside the host, 2260 x 1510 pixels, a page of 1130 x 755 at zoom 200,
        // whatever size the dialog units gave the window.
        {0, 0, 1200, 975, 200, {40, 40, 2300, 1550}},
        {0, 0, 2400, 1950, 200, {40, 40, 2300, 1550}},
        {0, 0, 2400, 1874, 200, {40, 40, 2300, 1550}},
        {0, 0, 1200, 975, 150, {30, 30, 1725, 1163}},
        {0, 0, 1200, 975, 125, {25, 25, 1438, 969}},
        {0, 0, 1200, 975, 300, {60, 60, 3450, 2325}},
        {0, 30, 1200, 975, 200, {40, 70, 2300, 1550}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scale::LoginControlRect(c.left, c.top, c.width, c.height, c.percent), c.rect)
            << c.width << " x " << c.height << " at " << c.percent;
}

}  // namespace
