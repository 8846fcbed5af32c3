// How many GDI objects (bitmaps, brushes, fonts, DCs, regions, ...) this process holds, for
// the leak checks over create/destroy cycles of controls and windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace testgdi {

// Windows counts a process's GDI objects for GetGuiResources. Wine answers 0 there, so the
// process's GDI handle table is probed instead: Wine takes a handle given by its table index
// alone (upper word 0) for whatever live object has that index, and its table has 65536
// entries.
inline int GdiObjects() {
    const DWORD counted = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    if (counted) return static_cast<int>(counted);
    int live = 0;
    for (ULONG_PTR index = 1; index <= 0xFFFF; ++index)
        if (::GetObjectType(reinterpret_cast<HGDIOBJ>(index))) ++live;
    return live;
}

// Whether GdiObjects sees one more object while one more brush exists: a measure that does
// not move would let every leak check pass.
inline bool MeasureSeesOneObject() {
    const int before = GdiObjects();
    HBRUSH brush = ::CreateSolidBrush(RGB(1, 2, 3));
    const int during = GdiObjects();
    ::DeleteObject(brush);
    return during == before + 1 && GdiObjects() == before;
}

// What `cycles` further runs of `cycle` leave behind, after two runs that may fill caches
// (fonts, the display driver's own objects) for good.
inline int GrowthOver(int cycles, const std::function<void()>& cycle) {
    cycle();
    cycle();
    const int before = GdiObjects();
    for (int i = 0; i < cycles; ++i) cycle();
    return GdiObjects() - before;
}

}  // namespace testgdi
