#pragma once
// The skin's scale: how much larger than its physical pixels a skin is drawn.
//
// The "scale" key is optional. Absent, empty or "100": every position and size is a physical
// pixel and every image is shown as it is, exactly as without the key. A whole number from 100
// to 300 is a percentage; "auto" (in any case) takes it from the DPI of the monitor a window
// opens on, 96 DPI being 100 %, rounded to the nearest 25 % (halves upwards) and held within
// 100 to 300. White space at either end is no part of the value, as with every other key.
// Anything else ("abc", "99", "301", "-5", "+150", "150%", "1.5", "auto2") is invalid: the
// skin is shown unscaled, as with no key, and the skin checker reports it.
#include <string>

namespace scale {

constexpr int kUnscaled = 100;
constexpr int kMinPercent = 100;
constexpr int kMaxPercent = 300;
// The DPI at which a pixel of the skin is a pixel of the screen under "auto".
constexpr int kBaseDpi = 96;

struct Setting {
    enum class Kind { Percent, Auto, Invalid };
    Kind kind = Kind::Percent;
    int percent = kUnscaled;  // the percentage of a Percent setting; 100 otherwise
    bool operator==(const Setting& o) const { return kind == o.kind && percent == o.percent; }
};

// The setting a value of the "scale" key gives.
Setting ParseSetting(const std::string& value);

// The factor for a monitor of `dpi` dots per inch under "auto": 100 % per 96 DPI, to the
// nearest 25 %, within 100 to 300. A DPI of 0 or less (not known) gives 100.
int PercentForDpi(int dpi);

// The factor, in percent, for a window opening on a monitor of `dpi`: the percentage itself,
// PercentForDpi for "auto", 100 for an invalid value.
int Percent(const Setting& setting, int dpi);

// A position or size of the skin at `percent`, rounded once to the nearest pixel (halves away
// from zero, so that -x scales to minus what x scales to) and held within the int range.
// At 100 it is the value itself.
int Apply(int value, int percent);

// A size the system already made for its own DPI (`systemDpi`: a dialog's font, a size in
// dialog units) brought to what it is at 96 DPI and then to `percent`, rounded once. At 100
// it is the value itself, whatever the system's DPI: an unscaled skin keeps the system's sizes.
int ApplyToSystemSize(int value, int percent, int systemDpi);

// The rectangle of the login page's browser control inside its host window. At 100 %:
// {left + 20, top + 20, width - 50, height - 200} from the login window's screen rectangle when
// the browser is created, exactly what the unscaled launcher uses (with the 800 x 600 dialog
// units of its template, 1200 x 975 pixels at 96 DPI). Above: that rectangle as it is at 96 DPI,
// magnified, whatever the system's DPI and dialog font: the page shows 20 skin pixels inside
// its host and, zoomed by the same factor, lays itself out in 1130 x 755, as the unscaled skin's
// page does at 100 % display scaling.
struct Edges {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Edges& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
constexpr int kLoginWindowWidthAt96 = 1200;
constexpr int kLoginWindowHeightAt96 = 975;
Edges LoginControlRect(int windowLeft, int windowTop, int windowWidth, int windowHeight,
                       int percent);

}  // namespace scale
