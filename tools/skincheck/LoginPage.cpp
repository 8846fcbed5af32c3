/*
 * Works out which part of the login page shows by intersecting spans on each axis: the host with
 * the page, then, when the image's size is known, with the image. Edges stay in 64 bits until the
 * result is written, so adding a size to a large position cannot overflow. The two flags record
 * which edge was passed, so that a caller can explain a small or empty result.
 */
#include "tools/skincheck/LoginPage.h"

#include <algorithm>
#include <climits>

namespace skin {

namespace {

// Edges in 64 bits: configured numbers may be anywhere in the int range.
struct Span {
    long long begin, end;
};

// Spans that do not meet give end <= begin, which the tests below take as empty.
Span Intersect(Span a, Span b) {
    return {std::max(a.begin, b.begin), std::min(a.end, b.end)};
}

int Clamp(long long value) {
    return static_cast<int>(std::min<long long>(std::max<long long>(value, INT_MIN), INT_MAX));
}

}  // namespace

LoginPagePlace PlaceLoginPage(int posx, int posy, int width, int height, int imageWidth,
                              int imageHeight, int windowWidth, int windowHeight) {
    LoginPagePlace place;
    place.host = {posx, posy, std::max(width, 0), std::max(height, 0)};
    place.layoutWidth = std::max(windowWidth - kPageInset - kPageRightMargin, 0);
    place.layoutHeight = std::max(windowHeight - kPageInset - kPageBottomMargin, 0);

    const Span hostX{posx, static_cast<long long>(posx) + place.host.width};
    const Span hostY{posy, static_cast<long long>(posy) + place.host.height};
    const Span pageX{static_cast<long long>(posx) + kPageInset,
                     static_cast<long long>(posx) + windowWidth - kPageRightMargin};
    const Span pageY{static_cast<long long>(posy) + kPageInset,
                     static_cast<long long>(posy) + windowHeight - kPageBottomMargin};
    // With posx 100, width 400 and a 1200-pixel window, the host spans 100 to 500 and the page 120
    // to 1250, so 120 to 500 shows.
    Span shownX = Intersect(hostX, pageX);
    Span shownY = Intersect(hostY, pageY);
    const bool hostShowsPage = shownX.end > shownX.begin && shownY.end > shownY.begin;
    place.beyondPage = !place.host.Empty() && (hostX.end > pageX.end || hostY.end > pageY.end);

    if (imageWidth >= 0 && imageHeight >= 0 && hostShowsPage) {
        const Span cutX = Intersect(shownX, {0, imageWidth});
        const Span cutY = Intersect(shownY, {0, imageHeight});
        place.beyondImage = cutX.begin != shownX.begin || cutX.end != shownX.end ||
                            cutY.begin != shownY.begin || cutY.end != shownY.end;
        shownX = cutX;
        shownY = cutY;
    }
    if (shownX.end > shownX.begin && shownY.end > shownY.begin)
        place.visible = {Clamp(shownX.begin), Clamp(shownY.begin), Clamp(shownX.end - shownX.begin),
                         Clamp(shownY.end - shownY.begin)};
    return place;
}

}  // namespace skin
