#pragma once
// Hosting of one ActiveX control in place, in a child window of a window object:
// the container's client site, in-place site, control site, ambient properties and frame,
// the control's event connection, and the first look at the keys aimed at the control.
// Window-less controls are not supported.
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include "winlib/Handles.h"
#include "winlib/Wnd.h"

namespace winlib {
class ControlSite;
}

// The window object of a hosted control. Its window belongs to the control and is
// not subclassed: the object only places it, hands it keys and ends the control.
class COleControlWnd : public CWnd {
  public:
    COleControlWnd() = default;
    ~COleControlWnd() override;

    // Creates the control, activates it in place inside `parent` at `rect` (parent's
    // client coordinates) and gives its window the text, style bits and child id.
    // Fails when the application has not enabled control hosting.
    BOOL CreateControl(REFCLSID clsid, const char* windowName, DWORD style, const RECT& rect,
                       CWnd* parent, UINT id);
    // Why the last CreateControl failed: the system's result, E_UNEXPECTED without a parent
    // or without control hosting, E_FAIL when the control made no window.
    HRESULT CreateResult() const { return m_createResult; }

    // Borrowed; null before creation and after destruction.
    IUnknown* GetControlUnknown() const { return m_control.Get(); }

    // Connects `sink` to the control's outgoing interface `eventsIid`; it is
    // disconnected when the control ends.
    BOOL ConnectEvents(REFIID eventsIid, IUnknown* sink);

    // Moves the control's window through the control, so the control knows its place.
    void MoveControl(const RECT& rect, BOOL repaint = TRUE);

    // Disconnects the events, deactivates and closes the control, which destroys its window.
    BOOL DestroyWindow() override;

    // The hosted control whose window is `hwnd` or one of its ancestors inside `container`
    // (the window whose input this is), or null.
    static COleControlWnd* FromDescendant(HWND hwnd, HWND container);
    // Offers a key message to the control's in-place active object, the way a container
    // does before its own keyboard handling: Tab and Enter in a page, the page's shortcuts.
    // True when the control took the message (S_OK), which then goes no further.
    bool TranslateAccelerator(MSG* msg);

  private:
    winlib::ComPtr<IUnknown> m_control;
    winlib::ComPtr<IOleObject> m_oleObject;
    winlib::ComPtr<IOleInPlaceObject> m_inPlace;
    winlib::ControlSite* m_site = nullptr;  // one reference, released with the control
    winlib::ComPtr<IConnectionPoint> m_eventPoint;
    DWORD m_eventCookie = 0;
    HRESULT m_createResult = S_OK;
};
