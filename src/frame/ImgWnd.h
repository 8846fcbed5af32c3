#pragma once
// The front window of an image-shaped frame: a dialog whose own background is painted in a
// colour key, so that only its controls show, over a CTranslucentDialog that presents the
// image. The front window object owns the background window object.
#include <windows.h>

#include <memory>

#include "frame/TranslucentDialog.h"
#include "winlib/Dialog.h"
#include "winlib/Handles.h"

class CImgWnd : public CDialog {
  public:
    // `backgroundPath`: full path of the background image, or null for none; the background
    // shows it at `scalePercent`.
    explicit CImgWnd(const wchar_t* backgroundPath, int scalePercent = scale::kUnscaled);
    ~CImgWnd() override;

    // Runs the background window's modal loop; it creates this window as it starts.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    // Enter never closes the frame.
    void OnOK() override;
    // Escape and Alt+F4 close the background window, and so the frame.
    void OnCancel() override;

    CTranslucentDialog* Background() const { return m_pBackground.get(); }

    // The background window has moved to a monitor of `dpi` (WM_DPICHANGED); `suggested` is
    // the system's rectangle for it there. A frame with a scale that follows the monitor
    // rescales itself; by default nothing changes.
    virtual void OnFrameDpiChanged(int dpi, const RECT& suggested);
    // The background's picture, decoded, turned out to be missing (not loaded, or too large to
    // enlarge to the scale): said once, when the picture is first looked at. Nothing by default.
    virtual void OnBackgroundMissing() {}

    DECLARE_MESSAGE_TABLE()

  protected:
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);
    // This window goes where the background window goes, whatever its own DPI says.
    LRESULT OnDpiChanged(WPARAM, LPARAM) { return 0; }

    std::unique_ptr<CTranslucentDialog> m_pBackground;
    int m_scale;  // the skin's scale, in percent
    COLORREF m_crKey;
    winlib::Brush m_brKey;
};
