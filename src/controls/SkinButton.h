#pragma once
// A push button drawn from bitmap files: normal, pressed, hover and focus faces, a tool tip, a
// name for screen readers, and check-box or radio behaviour taken from the template's button
// style. Space and Enter press it; FocusNext is Tab and Shift+Tab among the buttons of a window.
#include <string>

#include "winlib/Controls.h"
#include "winlib/Handles.h"
#include "winlib/ToolTip.h"

// Posted by a radio-kind button that becomes checked to the other windows of its group.
#define WM_SKINBUTTON_UNCHECK (WM_USER + 0x100)

class CxSkinButton : public CButton {
  public:
    CxSkinButton();
    ~CxSkinButton() override;

    // Replaces all three faces; a null or unreadable path leaves that face empty. Says which
    // faces have an image now, so that the caller can name the others.
    struct Faces {
        bool normal, pressed, hover;
    };
    Faces LoadSkinImages(const char* normal, const char* pressed, const char* hover);
    // Shows the faces at `percent` of their size, enlarged once from the loaded images (pure
    // green, the login window's colour key, stays exactly pure green); 100 shows them as
    // loaded. Applies to faces loaded before and after; the button's own size is its owner's.
    void SetScale(int percent);
    // Gives the button a tip of one tool with this text (in the ANSI code page; `wide`, when
    // given, is what the tip shows instead, whatever the code page lacks). The tip's window is
    // made when the pointer first comes over the button, or when Tip() is asked for: each
    // costs milliseconds that a starting frame should not spend on a tip nobody has seen yet.
    // The text is also the button's name, what a screen reader reads through the system's
    // accessibility interface: its window text, never drawn. While the tip is empty the name
    // is the spare one, or else the template's caption.
    void SetTipText(CString text, std::wstring wide = std::wstring());
    void SetSpareName(CString name);
    // The face shown while the button has the focus from the keyboard; without one (or with
    // an unreadable file) the hover face. Says whether the image loaded.
    bool LoadFocusImage(const char* path);

    // Tab and Shift+Tab among the skin buttons of `window` that show and can be used, from left
    // to right as they are placed (top to bottom where they share a left edge) and round again:
    // the focus goes from `from` to the next (`backwards`: previous) one, or to the first (last)
    // when `from` is none of them, and shows there. False when there is no such button.
    static bool FocusNext(HWND window, HWND from, bool backwards);
    // Whether `msg` is a press of Tab without Ctrl or Alt; `backwards` with Shift.
    static bool IsTabPress(const MSG& msg, bool& backwards);

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // What tests and callers may observe.
    int ButtonKind() const { return m_buttonKind; }
    bool IsHoverTracked() const { return m_hoverTracked; }
    bool HasKeyboardFocus() const { return m_keyboardFocus; }
    // The tip, made now if the button has been given one (a failure is retried at the next
    // ask).
    CToolTipCtrl& Tip() {
        MakeTip();
        return m_tip;
    }

    DECLARE_MESSAGE_TABLE()

  private:
    BOOL OnEraseBkgnd(HDC);
    void OnLButtonDown(UINT flags, POINT pt);
    void OnLButtonUp(UINT flags, POINT pt);
    void OnMouseMove(UINT flags, POINT pt);
    void OnLButtonDblClk(UINT flags, POINT pt);
    LRESULT OnKillFocus(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnKeyUp(WPARAM, LPARAM);
    LRESULT OnGetDlgCode(WPARAM, LPARAM);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    LRESULT OnUncheck(WPARAM, LPARAM);
    LRESULT OnSetCheck(WPARAM, LPARAM);
    LRESULT OnGetCheck(WPARAM, LPARAM);

    void RelayToTip(UINT message, UINT flags, POINT pt);
    void MakeTip();
    void ToggleCheck();
    void UpdateName();
    bool IsUnderCursor(POINT screenPoint) const;
    bool IsPushed() const;
    void PaintImage(HDC dc, const RECT& rc, HBITMAP image) const;
    // Makes the enlarged faces for m_scale.
    void ScaleFaces();
    // The face that is drawn for a loaded image: its enlarged copy above 100 %.
    HBITMAP Shown(const winlib::Bitmap& image, const winlib::Bitmap& scaled) const;

    bool m_checkState = false;
    int m_buttonKind = 0;
    bool m_hoverTracked = false;
    bool m_buttonDown = false;
    CToolTipCtrl m_tip;
    winlib::Bitmap m_normalImage;
    winlib::Bitmap m_pressedImage;
    winlib::Bitmap m_hoverImage;
    winlib::Bitmap m_focusImage;
    COLORREF m_textColor;
    int m_scale = 100;
    // The three faces at m_scale, above 100 % only.
    winlib::Bitmap m_scaledNormal;
    winlib::Bitmap m_scaledPressed;
    winlib::Bitmap m_scaledHover;
    winlib::Bitmap m_scaledFocus;
    CString m_caption;  // the template's, the only text drawn
    CString m_tipText;
    std::wstring m_tipTextWide;  // shown instead when not empty
    bool m_tipWanted = false;    // SetTipText was called: MakeTip makes the tip
    CString m_spareName;
    // The focus came from FocusNext: only then does the focus show, so that a click leaves the
    // faces as they were.
    bool m_keyboardFocus = false;
};
