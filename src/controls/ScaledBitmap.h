#pragma once
// Enlarged copies of the skin's bitmaps, made once when a skin above 100 % is loaded.
#include <windows.h>

namespace controls {

// `source` enlarged to `percent` of each side (scale::Apply), as a new 32-bit top-down DIB
// section the caller owns; null when it cannot be made. Every pixel is opaque.
HBITMAP ScaleBitmap(HBITMAP source, int percent);

// The same for a bitmap shown over a colour key: pixels of exactly `key` stay exactly `key`,
// with sharp edges, and lend no colour to the others.
HBITMAP ScaleKeyedBitmap(HBITMAP source, int percent, COLORREF key);

}  // namespace controls
