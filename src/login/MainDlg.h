#pragma once
// The login window: the front window of the image-shaped login frame, showing the login
// page with a minimise and a close button, all placed and skinned from the configuration.
#include "browser/SimpleBrowser.h"
#include "controls/SkinButton.h"
#include "frame/ImgWnd.h"
#include "winlib/Handles.h"

class CMainDlg : public CImgWnd {
  public:
    CMainDlg();
    ~CMainDlg() override;

    BOOL OnInitDialog() override;

    // The confirmation asked before the close button ends the process.
    static const wchar_t kCloseQuestion[];
    static const wchar_t kCloseCaption[];

    DECLARE_MESSAGE_TABLE()

  protected:
    void DoDataExchange(CDataExchange* dx) override;

    void OnPaint();
    void OnCloseButton();
    void OnMinimizeButton();

    CxSkinButton m_btnMinimize;
    CxSkinButton m_btnClose;
    SimpleBrowser m_browser;
    // Drawn only while this window is minimised on its own.
    winlib::Icon m_hIcon;
};
