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
    // `backgroundPath`: full path of the background image, or null for none.
    explicit CImgWnd(const wchar_t* backgroundPath);
    ~CImgWnd() override;

    // Runs the background window's modal loop; it creates this window as it starts.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    // Enter never closes the frame.
    void OnOK() override;
    // Escape and Alt+F4 close the background window, and so the frame.
    void OnCancel() override;

    CTranslucentDialog* Background() const { return m_pBackground.get(); }

    DECLARE_MESSAGE_TABLE()

  protected:
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);

    std::unique_ptr<CTranslucentDialog> m_pBackground;
    COLORREF m_crKey;
    winlib::Brush m_brKey;
};
