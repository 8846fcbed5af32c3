#pragma once
// A window of the launcher's own for a page's pop-up (window.open, target="_blank"): a frame
// with a browser of its own, which the engine of the page that asked for it fills, so that
// the pop-up shares that page's session. It shows once its first page starts loading, takes
// its title from its page, closes when the page closes itself and deletes itself when its
// window is gone. Its pages get no page commands and never hand off; an address the
// operator does not trust is stopped in it as in every browser of the launcher.
#include <windows.h>

#include "app/portable/Scale.h"
#include "browser/SimpleBrowser.h"
#include "winlib/Wnd.h"

class CPopupWindow : public CWnd {
  public:
    // Child id of the browser host inside the frame.
    static constexpr UINT kBrowserId = 1;

    // A new pop-up, hidden, owned by the top-level window that contains `opener`; null when
    // its window or its browser cannot be made.
    static CPopupWindow* Open(HWND opener);
    // The pop-up `hwnd` is, while its browser has not begun a navigation; else null.
    static CPopupWindow* Waiting(HWND hwnd);

    // The new browser's IDispatch, with a reference for the caller (the page's engine).
    IDispatch* NewBrowserDispatch() const;
    SimpleBrowser& Browser() { return m_browser; }
    bool HasNavigated() const { return m_browser.m_bNavigated; }

    // Closes the window later, outside the event that asks for it.
    void Close() { PostMessage(WM_CLOSE); }

    // Keys for the page go to its engine first (Tab between fields, Enter, shortcuts).
    BOOL PreTranslateMessage(MSG* msg) override;

    DECLARE_MESSAGE_TABLE()

  protected:
    void PostNcDestroy() override { delete this; }

  private:
    // The browser of a pop-up: no page commands, no hand-off, no reload after loading.
    class PopupBrowser : public SimpleBrowser {
      public:
        explicit PopupBrowser(CPopupWindow& frame) : SimpleBrowser(Role::Popup), m_frame(frame) {}
        bool OnBeforeNavigate2(CString url, CString frame, const BYTE* postData, int postDataSize,
                               CString headers) override;
        void OnNavigationRefused(CString url) override;
        void OnDocumentComplete(CString url) override;
        void OnTitleChange(CString text) override;
        bool OnWindowClosing(bool childWindow) override;
        void OnWindowSetPlacement(DISPID which, long value) override;

        bool m_bNavigated = false;

      private:
        CPopupWindow& m_frame;
    };

    CPopupWindow() : m_browser(*this) {}
    ~CPopupWindow() override = default;
    bool Create(HWND owner);
    void ShowOnce();
    // window.open's wishes: the browser's place on the screen and its size.
    void Place(DISPID which, long value);
    void OnSize(UINT type, int cx, int cy);

    PopupBrowser m_browser;
    bool m_bShown = false;
    // The skin's scale where the window opens: its sizes and its pages follow it.
    int m_scale = scale::kUnscaled;
};
