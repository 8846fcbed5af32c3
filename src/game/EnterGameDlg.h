#pragma once
// The game window: a borderless, skinned dialog around the game's start page. Its look, the
// places of its controls and its texts come from the "game_" keys of the configuration.
#include <windows.h>
#include <shellapi.h>

#include "browser/PageHost.h"
#include "browser/SimpleBrowser.h"
#include "controls/Label.h"
#include "controls/PictureEx.h"
#include "controls/SkinButton.h"
#include "winlib/Dialog.h"
#include "winlib/Handles.h"
#include "winlib/String.h"

class CEnterGameDlg : public CDialog, public PageHost {
  public:
    // The system-wide hot key (F4) that hides and shows the window.
    static constexpr int HOTKEY_ID = 2182;
    // The tray icon's identifier and the message it sends the window; the tray menu's "open".
    static constexpr UINT TRAY_ICON_ID = 1000101;
    static constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1001;
    static constexpr UINT kTrayMenuOpenId = 24;

    // Loads the icon; reads no configuration.
    CEnterGameDlg();
    // Destroys a window that is still open, so that its own handlers see it go.
    ~CEnterGameDlg() override;

    BOOL OnInitDialog() override;
    // Enter and the default button never end the game window.
    void OnOK() override;

    // Enters (true) or leaves (false) full screen; returns whether the window is in full
    // screen afterwards. Leaving restores the placement saved on entering. Without a browser
    // control there is no full-screen state: nothing happens and the result is false.
    bool SetFullScreen(bool full);
    // What the game page may ask for: the title's text, and the two halves of SetFullScreen.
    // The title is the window's name too, which the taskbar and screen readers say.
    void SetName(const char* text) override {
        m_stTitle.SetLabelText(text);
        SetWindowText(text);
    }
    void FullScreen() override { SetFullScreen(true); }
    void SetWindow() override { SetFullScreen(false); }

    // Adds the tray icon and hides the window.
    void MinimizeToTray();
    // F5 reloads, F4 hides and shows, Esc is swallowed, the right button acts as the left one
    // and keys skip the dialog's keyboard navigation, those aimed at the page going to the
    // page's engine first; for the window and all its children. Tab and Shift+Tab on the
    // window or a skinned button go round the skinned buttons.
    BOOL PreTranslateMessage(MSG* msg) override;

    // The start page: set before DoModal.
    void SetStartPage(const CString& url) { m_strUrl = url; }
    const CString& StartPage() const { return m_strUrl; }
    // Whether the window came up whole: false when it, or one of its controls, could not be
    // made.
    bool CameUp() const { return m_bInitialized; }

    // Its parts, for those who look at the window from outside.
    SimpleBrowser& Browser() { return m_browser; }
    CxStatic& Title() { return m_stTitle; }
    CPictureEx& Picture() { return m_picGame; }
    const winlib::Bitmap& BackgroundBitmap() const { return m_bmpBackground; }
    const winlib::Bitmap& ScaledBackgroundBitmap() const { return m_bmpScaledBackground; }
    const winlib::Icon& WindowIcon() const { return m_hIcon; }
    bool Maximized() const { return m_bMaximized; }
    bool HiddenByHotKey() const { return m_bHiddenByHotKey; }

    DECLARE_MESSAGE_TABLE()

  protected:
    // Members, in the order the window's design lists them.
    SimpleBrowser m_browser;
    CString m_strUrl;  // the start page
    WINDOWPLACEMENT m_wpSaved;
    winlib::Bitmap m_bmpBackground;
    CxSkinButton m_btnRefresh;
    CxSkinButton m_btnCache;
    CxSkinButton m_btnClose;
    CxSkinButton m_btnTray;
    CxSkinButton m_btnWin;
    CxSkinButton m_btnMini;
    CxSkinButton m_btnPay;
    CxSkinButton m_btnWeb;
    CxSkinButton m_btnService;
    CxSkinButton m_btnForum;
    CPictureEx m_picGame;
    CxStatic m_stTitle;
    bool m_bMaximized;
    bool m_bInitialized;
    bool m_bHiddenByHotKey;
    NOTIFYICONDATAW m_nid;  // wide, for the tip's text in any code page
    winlib::Icon m_hIcon;   // "data\main.ico": the window's icon, drawn while minimised
    int m_scale;            // the skin's scale, in percent; set by OnInitDialog
    winlib::Bitmap m_bmpScaledBackground;  // the background at the scale, above 100 % only

    void DoDataExchange(CDataExchange* dx) override;

    BOOL OnEraseBkgnd(HDC dc);
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, POINT pt);
    void OnWinButton();
    void OnRefreshButton();
    void OnCacheButton();
    void OnCloseButton();
    void OnTrayButton();
    void OnMiniButton();
    void OnPayButton();
    void OnWebButton();
    void OnServiceButton();
    void OnForumButton();
    LRESULT OnTrayNotify(WPARAM iconId, LPARAM mouseMessage);
    // With the "auto" scale, a monitor of another DPI rescales the window and its skin.
    LRESULT OnDpiChanged(WPARAM dpi, LPARAM suggested);
    void OnTrayMenuOpen();
    void OnClose();
    void OnDestroy();

  private:
    CxSkinButton* ButtonById(int id);
    // A position or size of the skin at the window's scale.
    int Scaled(int value) const;
    void LoadSkin();
    // Everything of the skin that depends on the scale, apart from the layout on WM_SIZE.
    void ApplyScale();
    void LayOut(int cx, int cy);
    // The browser control's FullScreen property, which holds the full-screen state.
    bool IsBrowserFullScreen() const;
    void SetBrowserFullScreen(bool full);
    // The tray record's size, window and identifier: all that removal needs.
    void FillTrayIdentity();
    void ShowTrayMenu();
    void ToggleByHotKey();
};
