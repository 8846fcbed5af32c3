#pragma once
// The system's DPI: the one dialogs and their fonts were made for.
#include <windows.h>

#include "winlib/Handles.h"

namespace winlib {

// 96, the base of every scale, when the screen cannot be asked.
inline int SystemDpi() {
    WindowDC screen(nullptr);
    return screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
}

}  // namespace winlib
