// The browser control's events as the control sends them to a host's event sink: the
// arguments in their declared order, handed over reversed, by reference where the control
// passes them so. Under Wine no page ever loads, so the events that follow a page's loading
// are sent this way.
#pragma once

#include <windows.h>
#include <exdispid.h>

#include <vector>

#include "Variants.h"
#include "browser/SimpleBrowser.h"

namespace testevents {

inline VARIANT ByRef(VARIANT* target) {
    VARIANT v;
    V_VT(&v) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&v) = target;
    return v;
}

inline VARIANT Dispatch(IDispatch* source) {
    VARIANT v;
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = source;
    return v;
}

// Arguments in declared order; the sink receives them reversed.
inline HRESULT Fire(IDispatch* sink, DISPID event, std::vector<VARIANT> args) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                         static_cast<UINT>(reversed.size()), 0};
    return sink->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                        nullptr, nullptr);
}

// The top-level NavigateComplete2 the control sends once `url` is shown in `host`.
inline void PageShown(SimpleBrowser& host, const wchar_t* url) {
    IDispatch* topLevel = nullptr;
    if (!host.GetBrowser() || !host.GetEventSink() ||
        FAILED(
            host.GetBrowser()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&topLevel))))
        return;
    VARIANT address = testvar::Text(url);
    Fire(host.GetEventSink(), DISPID_NAVIGATECOMPLETE2, {Dispatch(topLevel), ByRef(&address)});
    VariantClear(&address);
    topLevel->Release();
}

}  // namespace testevents
