#pragma once
// A push button drawn from bitmap files: normal, pressed and hover faces, a tool tip, and
// check-box or radio behaviour taken from the template's button style.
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
    // The first call creates the tip (retried on a later call if that failed); later calls
    // change the text of the one tool.
    void SetTipText(CString text);

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // What tests and callers may observe.
    int ButtonKind() const { return m_buttonKind; }
    bool IsHoverTracked() const { return m_hoverTracked; }
    CToolTipCtrl& Tip() { return m_tip; }

    DECLARE_MESSAGE_TABLE()

  private:
    BOOL OnEraseBkgnd(HDC);
    void OnLButtonDown(UINT flags, POINT pt);
    void OnLButtonUp(UINT flags, POINT pt);
    void OnMouseMove(UINT flags, POINT pt);
    void OnLButtonDblClk(UINT flags, POINT pt);
    LRESULT OnKillFocus(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    LRESULT OnUncheck(WPARAM, LPARAM);
    LRESULT OnSetCheck(WPARAM, LPARAM);
    LRESULT OnGetCheck(WPARAM, LPARAM);

    void RelayToTip(UINT message, UINT flags, POINT pt);
    void ToggleCheck();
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
    COLORREF m_textColor;
    int m_scale = 100;
    // The three faces at m_scale, above 100 % only.
    winlib::Bitmap m_scaledNormal;
    winlib::Bitmap m_scaledPressed;
    winlib::Bitmap m_scaledHover;
};
