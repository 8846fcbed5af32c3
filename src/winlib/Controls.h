#pragma once
// Objects for the standard controls that the program subclasses from its templates.
#include <windows.h>
#include <commctrl.h>

#include "winlib/Wnd.h"

// A control that may be owner-drawn: the parent's WM_DRAWITEM comes back to it as DrawItem.
class COwnerDrawControl : public CWnd {
  public:
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        return TRUE;
    }
};

// A button; owner-drawn buttons draw themselves in DrawItem.
class CButton : public COwnerDrawControl {
  public:
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) const {
        SendMessage(BM_SETSTYLE, style, redraw);
    }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) const { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
};

// A static control; owner-drawn statics draw themselves in DrawItem.
class CStatic : public COwnerDrawControl {};
