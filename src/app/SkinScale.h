#pragma once
// The skin's scale on this system: the "scale" key of the configuration and the DPI of the
// monitor a window opens on (app/portable/Scale.h says what the key means).
#include <windows.h>

#include "app/portable/Scale.h"

namespace skinscale {

// The setting of the "scale" key in the configuration store.
scale::Setting Configured();

// A monitor's DPI as the system tells it to this thread: the monitor's own where this thread
// follows each monitor (FollowMonitorDpi), else the system's (winlib::SystemDpi).
int MonitorDpi(HMONITOR monitor);

// The factor, in percent, for a window of this skin opening on `monitor`, on the primary
// monitor, or on a monitor of `dpi`.
int PercentOn(HMONITOR monitor);
int PercentOnPrimary();
int PercentForDpi(int dpi);

// With "auto": the windows this thread creates from now on are told each monitor's own DPI
// and receive WM_DPICHANGED when they move to a monitor of another DPI, where the system can
// do that (Windows 10 1607 and later). Without "auto" it does nothing, so an unscaled or
// fixed-scale skin stays aware of the system's DPI only, as the manifest declares. True when
// the thread follows the monitors.
bool FollowMonitorDpi();

// The DPI a WM_DPICHANGED carries.
inline int DpiOfDpiChanged(WPARAM wParam) {
    return HIWORD(wParam);
}

}  // namespace skinscale
