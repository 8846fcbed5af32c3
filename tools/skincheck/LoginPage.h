#pragma once
// Where the login page appears for a configured browser rectangle.
//
// The launcher puts the browser's host window at the configured rectangle and the page inside
// the host from (20, 20) to (W - 50, H - 200), host coordinates, where W x H is the size the
// login window has when it is created: its template's 800 x 600 dialog units, 1200 x 975 pixels
// with the 8-point dialog font at 100 % display scaling (larger at larger scaling). The host
// itself paints nothing, so its band of 20 pixels above and left of the page shows the
// background image; the page is cut at the host's right and bottom edges, and at the edges of
// the login window, which has the background image's size.
namespace skin {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

// The login window's size when the page is placed, at 100 % display scaling.
const int kLoginWindowWidth = 1200;
const int kLoginWindowHeight = 975;
// The page's offset inside its host, and what the control leaves free of the window's size.
const int kPageInset = 20;
const int kPageRightMargin = 50;
const int kPageBottomMargin = 200;

struct LoginPagePlace {
    PixelRect host;     // the configured rectangle
    PixelRect visible;  // the part of the page that shows, from the image's top-left corner
    int layoutWidth = 0, layoutHeight = 0;  // the size the page lays itself out in
    bool beyondPage = false;   // the rectangle reaches right of or below the page's own edge
    bool beyondImage = false;  // the image's edge cuts what the host would show of the page
};

// imageWidth and imageHeight < 0: the background's size is not known; no cut by the image.
LoginPagePlace PlaceLoginPage(int posx, int posy, int width, int height, int imageWidth,
                              int imageHeight, int windowWidth = kLoginWindowWidth,
                              int windowHeight = kLoginWindowHeight);

}  // namespace skin
