/*
 * Turns the text of the scale setting into a percentage and applies that percentage to positions
 * and sizes. ParseSetting yields a Setting, Percent resolves it against a DPI, and the result
 * feeds Apply, ApplyToSystemSize and LoginControlRect. Those three treat 100 as a separate case
 * that returns unrounded, unconverted values. Products are formed in long long and clamped to int
 * at the end.
 */
#include "app/portable/Scale.h"

#include <climits>
#include <string_view>

#include "winlib/portable/Ascii.h"

namespace scale {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int Clamp(long long value) {
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

// numerator / denominator to the nearest integer, halves away from zero; denominator > 0.
long long DivideRounded(long long numerator, long long denominator) {
    // Adding half before the truncating division rounds: 450 / 100 becomes 500 / 100 = 5, and -450
    // / 100 gives -5.
    const long long half = denominator / 2;
    return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

}  // namespace

Setting ParseSetting(const std::string& value) {
    size_t begin = 0, end = value.size();
    while (begin < end && IsSpace(value[begin])) ++begin;
    while (end > begin && IsSpace(value[end - 1])) --end;
    // Blank text is the default Setting, a valid 100 %, not an Invalid one.
    if (begin == end) return {};

    const Setting invalid{Setting::Kind::Invalid, kUnscaled};
    if (ascii::EqualsNoCase(std::string_view(value).substr(begin, end - begin), "auto"))
        return {Setting::Kind::Auto, kUnscaled};
    int percent = 0;
    for (size_t i = begin; i < end; ++i) {
        if (value[i] < '0' || value[i] > '9') return invalid;
        percent = percent * 10 + (value[i] - '0');
        // Tested after each digit, so percent never passes 3009. Leading zeros are accepted:
        // "0150" gives 150.
        if (percent > kMaxPercent) return invalid;  // also keeps long numbers from overflowing
    }
    if (percent < kMinPercent) return invalid;
    return {Setting::Kind::Percent, percent};
}

int PercentForDpi(int dpi) {
    if (dpi <= 0) return kUnscaled;
    // dpi * 100 / 96 in quarters of 100 %: dpi / 24, to the nearest, halves upwards.
    const long long quarters = (static_cast<long long>(dpi) + 12) / 24;
    // 120 DPI gives 132 / 24 = 5 quarters, 125 %; 108 DPI, halfway at 112.5 %, also gives 125.
    const long long percent = quarters * 25;
    if (percent < kMinPercent) return kMinPercent;
    if (percent > kMaxPercent) return kMaxPercent;
    return static_cast<int>(percent);
}

int Percent(const Setting& setting, int dpi) {
    switch (setting.kind) {
        case Setting::Kind::Percent:
            return setting.percent;
        case Setting::Kind::Auto:
            return PercentForDpi(dpi);
        case Setting::Kind::Invalid:
            break;
    }
    return kUnscaled;
}

int Apply(int value, int percent) {
    if (percent == kUnscaled) return value;
    return Clamp(DivideRounded(static_cast<long long>(value) * percent, 100));
}

int ApplyToSystemSize(int value, int percent, int systemDpi) {
    if (percent == kUnscaled) return value;
    if (systemDpi <= 0) systemDpi = kBaseDpi;
    // One division for both conversions avoids rounding twice: 30 at 120 DPI and 150 % is 432000 /
    // 12000 = 36.
    return Clamp(
        DivideRounded(static_cast<long long>(value) * percent * kBaseDpi, 100LL * systemDpi));
}

Edges LoginControlRect(int windowLeft, int windowTop, int windowWidth, int windowHeight,
                       int percent) {
    const int inset = 20, rightMargin = 50, bottomMargin = 200;
    if (percent == kUnscaled)
        return {windowLeft + inset, windowTop + inset, windowWidth - rightMargin,
                windowHeight - bottomMargin};
    // Only the window's position is used here, not its measured size. Right and bottom carry no
    // window offset: at 150 % they are 1725 and 1163, wherever the window stands.
    return {windowLeft + Apply(inset, percent), windowTop + Apply(inset, percent),
            Apply(kLoginWindowWidthAt96 - rightMargin, percent),
            Apply(kLoginWindowHeightAt96 - bottomMargin, percent)};
}

}  // namespace scale
