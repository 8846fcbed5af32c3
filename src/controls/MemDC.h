#pragma once
// A memory device context that collects a picture off screen and copies it to its target in
// one step when it goes out of scope.
#include <windows.h>

#include "winlib/Handles.h"

class XCMemDC {
  public:
    // Covers `rect` (logical units of `target`). With copyBackground the picture starts as what
    // the target shows there; otherwise it starts filled with the target's background colour.
    XCMemDC(HDC target, const RECT* rect, BOOL copyBackground);
    ~XCMemDC();
    XCMemDC(const XCMemDC&) = delete;
    XCMemDC& operator=(const XCMemDC&) = delete;

    // Where to draw: the memory DC, or the target itself if no memory DC could be made.
    HDC GetSafeHdc() const { return m_hDC ? m_hDC : m_pDC; }
    operator HDC() const { return GetSafeHdc(); }

  private:
    winlib::Bitmap m_bitmap;        // off-screen picture, selected into m_hDC
    HGDIOBJ m_oldBitmap = nullptr;  // selected before m_bitmap, restored at the end
    HDC m_pDC;                      // target; borrowed
    RECT m_rect;                    // covered rectangle, target's logical units
    HDC m_hDC = nullptr;            // the memory DC; owned
};
