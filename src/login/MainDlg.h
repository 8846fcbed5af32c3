#pragma once
// The login window: the front window of the image-shaped login frame, showing the login
// page with a minimise and a close button, all placed and skinned from the configuration.
#include "browser/PageHost.h"
#include "browser/SimpleBrowser.h"
#include "controls/SkinButton.h"
#include "frame/ImgWnd.h"
#include "winlib/Handles.h"

class CMainDlg : public CImgWnd, public PageHost {
  public:
    CMainDlg();
    ~CMainDlg() override;

    BOOL OnInitDialog() override;
    void OnBackgroundMissing() override;
    // With the "auto" scale, a monitor of another DPI rescales the whole frame.
    void OnFrameDpiChanged(int dpi, const RECT& suggested) override;
    // Tab and Shift+Tab go round the two buttons; the page keeps those it takes.
    BOOL PreTranslateMessage(MSG* msg) override;

    // What the login page may ask for. ShowGame hides the login frame and runs the game window
    // on `url` as the application's main window, returning once it has closed; it does nothing
    // without a URL, for a URL the operator does not trust, or while a game window is open.
    void ShowGame(const char* url) override;
    void CloseLogin() override;
    void ShowLogin() override;

    DECLARE_MESSAGE_TABLE()

  protected:
    void DoDataExchange(CDataExchange* dx) override;

    void OnPaint();
    void OnCloseButton();
    void OnMinimizeButton();
    // Puts the browser's control 20 skin pixels inside its host, at the scale.
    void PlaceBrowserControl();

    CxSkinButton m_btnMinimize;
    CxSkinButton m_btnClose;
    SimpleBrowser m_browser;
    // The login window when the browser was created: its rectangle, which the browser's
    // control is measured against, and its client origin, which the browser's was taken from.
    RECT m_createdRect{};
    POINT m_createdOrigin{};
};
