// The icons the program draws with DrawIcon, where and what they look like, while an object of
// this class lives: what a minimised window paints cannot be read back from the screen.
#pragma once

#include <windows.h>

#include <vector>

#include "ImportHook.h"
#include "PixelCapture.h"

namespace testhook {

class DrawnIcons {
  public:
    struct Drawing {
        POINT at;
        std::vector<COLORREF> pixels;  // the icon as it looks drawn on grey
        BOOL drawn;
    };

    DrawnIcons() : m_hook("user32.dll", "DrawIcon", &Record) { s_current = this; }
    ~DrawnIcons() { s_current = nullptr; }
    DrawnIcons(const DrawnIcons&) = delete;
    DrawnIcons& operator=(const DrawnIcons&) = delete;

    bool Watching() const { return m_hook.Installed(); }
    const std::vector<Drawing>& Drawings() const { return m_drawings; }

  private:
    static BOOL WINAPI Record(HDC dc, int x, int y, HICON icon) {
        DrawnIcons* self = s_current;
        const BOOL drawn = self->m_hook.Original()(dc, x, y, icon);
        self->m_drawings.push_back(
            Drawing{POINT{x, y}, testpx::IconPixels(icon, ::GetSystemMetrics(SM_CXICON)), drawn});
        return drawn;
    }

    static inline DrawnIcons* s_current = nullptr;
    ImportHook<decltype(&::DrawIcon)> m_hook;
    std::vector<Drawing> m_drawings;
};

}  // namespace testhook
