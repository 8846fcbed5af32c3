#include "app/SkinScale.h"

#include "app/ConfigStore.h"
#include "winlib/Dpi.h"
#include "winlib/Handles.h"

namespace skinscale {

namespace {

// Looked up by name: the functions exist from Windows 8.1 and 10 on, and the launcher starts
// on Windows 7.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using SetThreadDpiAwarenessContextFn = HANDLE(WINAPI*)(HANDLE);
const int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE: top-level windows get WM_DPICHANGED and the
// program places everything itself; the dialog manager does not rescale the controls.
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));

template <class Fn>
Fn Lookup(HMODULE module, const char* name) {
    FARPROC found = module ? ::GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
}

}  // namespace

scale::Setting Configured() {
    return scale::ParseSetting(CConfigStore::Instance().Value("scale"));
}

int MonitorDpi(HMONITOR monitor) {
    winlib::Module shcore(::LoadLibraryA("shcore.dll"));
    auto getDpi = Lookup<GetDpiForMonitorFn>(shcore, "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (monitor && getDpi && SUCCEEDED(getDpi(monitor, kEffectiveDpi, &x, &y)) && y > 0)
        return static_cast<int>(y);
    return winlib::SystemDpi();
}

int PercentForDpi(int dpi) {
    return scale::Percent(Configured(), dpi);
}

int PercentOn(HMONITOR monitor) {
    const scale::Setting setting = Configured();
    // Only "auto" asks the monitor.
    if (setting.kind != scale::Setting::Kind::Auto) return scale::Percent(setting, 0);
    return scale::Percent(setting, MonitorDpi(monitor));
}

int PercentOnPrimary() {
    return PercentOn(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

bool FollowMonitorDpi() {
    if (Configured().kind != scale::Setting::Kind::Auto) return false;
    auto setContext = Lookup<SetThreadDpiAwarenessContextFn>(::GetModuleHandleA("user32.dll"),
                                                             "SetThreadDpiAwarenessContext");
    return setContext && setContext(kPerMonitorAware) != nullptr;
}

}  // namespace skinscale
