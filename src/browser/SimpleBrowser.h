#pragma once
// A child window hosting the WebBrowser control in place of a dialog's placeholder
// control. It turns the control's events into virtual handlers, attaches the document
// host handler and the page commands to every new top-level document, reports to its
// parent with WM_NOTIFY and, before every top-level navigation, stops an address the
// operator does not trust and checks for the hand-off to the game client. A page's
// pop-ups open in windows of the launcher's own (browser/PopupWindow.h). A top-level page
// that cannot be reached is replaced by the launcher's error page (browser/ErrorPages.h).
#include <windows.h>
#include <exdisp.h>

#include <string>

#include "browser/DocHostUIHandler.h"
#include "browser/portable/ErrorPageTracker.h"
#include "winlib/ControlSite.h"
#include "winlib/EventSink.h"
#include "winlib/String.h"
#include "winlib/Wnd.h"

// True once any browser of the process has navigated to the game's main page.
extern bool g_bMainPageSeen;

// What a browser host sends its parent with WM_NOTIFY; lives only during the call.
struct BrowserNotification {
    NMHDR hdr;
    CString url;
    CString frame;
    const BYTE* postData;
    int postDataSize;
    CString headers;
    int progress;
    int progressMax;
    CString text;
};

class SimpleBrowser : public CWnd {
  public:
    // WM_NOTIFY codes.
    static constexpr UINT kNotifyDocumentComplete = 1;
    static constexpr UINT kNotifyDownloadBegin = 2;
    static constexpr UINT kNotifyProgressChange = 3;
    static constexpr UINT kNotifyDownloadComplete = 4;
    static constexpr UINT kNotifyNavigateComplete2 = 5;
    static constexpr UINT kNotifyStatusTextChange = 6;
    static constexpr UINT kNotifyTitleChange = 7;
    static constexpr UINT kNotifyPrintTemplateInstantiation = 8;
    static constexpr UINT kNotifyPrintTemplateTeardown = 9;

    // Child id of the control inside the host.
    static constexpr UINT kControlId = 0xE900;

    // The browser of the login or the game window, or of a page's pop-up window: a pop-up's
    // browser is opened by the engine of the page that asked for it, and its pages get no
    // page commands and never hand off.
    enum class Role { Window, Popup };

    explicit SimpleBrowser(Role role = Role::Window);
    ~SimpleBrowser() override;

    // Replaces the parent's control `id` with the browser at (x, y, width, height) and
    // opens `startUrl`. For id 1001 the numbers are screen coordinates.
    BOOL CreateFromPlaceholder(CWnd* parent, int id, const char* startUrl, int x, int y, int width,
                               int height);
    BOOL CreateBrowser(CWnd* parent, const RECT& rect, int id);
    void Navigate(const char* url);
    // Reloads the current page; also the reload that follows a later DocumentComplete. While
    // the error page shows, goes to the address that failed instead.
    virtual void Refresh();
    // Zooms the pages to `percent` (the skin's scale), now and again after every top-level
    // navigation, which starts a new page at the control's own zoom. At 100, the default, the
    // control is left alone.
    void SetZoom(int percent);

    BOOL PreTranslateMessage(MSG* msg) override;

    // Borrowed; null before creation and after the window is gone.
    IWebBrowser2* GetBrowser() const { return m_pBrowser; }
    CDocHostUIHandler* GetUIHandler() const { return m_pUIHandler; }
    const CString& GetStartUrl() const { return m_strStartUrl; }
    const CString& GetFirstUrl() const { return m_strFirstUrl; }
    const CString& GetLaunchParams() const { return m_strLaunchParams; }
    // The address of the page in the top level, as the last top-level NavigateComplete2
    // reported it: the document actually shown, after any redirection, which a navigation
    // that has only begun is not. Empty before the first one.
    const CString& GetDocumentUrl() const { return m_strDocumentUrl; }
    // The document's address in the form trust is read from (TrustAddress), never narrowed.
    const std::string& GetDocumentTrustAddress() const { return m_strDocumentTrust; }
    // A frame of the document shown has gone to an address outside trusted_hosts: the
    // engine does not say which frame calls the page commands, so none then runs.
    bool HoldsUntrustedFrame() const { return m_bUntrustedFrame; }
    // The document shown now is the launcher's error page: it is never trusted.
    bool ShowsErrorPage() const { return m_errors.OnErrorPage(); }
    // What the browser knows about the last failure and the error page (tests read it).
    const errorpage::Tracker& ErrorPages() const { return m_errors; }

    // The control's events; the dispatch routines call these. Only the top-level
    // document's BeforeNavigate2, DocumentComplete and NavigateComplete2 arrive here.
    // Returns true to cancel the navigation.
    virtual bool OnBeforeNavigate2(CString url, CString frame, const BYTE* postData,
                                   int postDataSize, CString headers);
    virtual void OnDocumentComplete(CString url);
    virtual void OnDownloadBegin();
    virtual void OnProgressChange(int progress, int progressMax);
    virtual void OnDownloadComplete();
    virtual void OnNavigateComplete2(CString url);
    virtual void OnStatusTextChange(CString text);
    virtual void OnTitleChange(CString text);
    virtual void OnPrintTemplateInstantiation();
    virtual void OnPrintTemplateTeardown();
    // A top-level navigation stopped because its address is not trusted.
    virtual void OnNavigationRefused(CString url);
    // The page closes its window (window.close()); true when the host closes it itself.
    virtual bool OnWindowClosing(bool childWindow);
    // window.open asks for a place: DISPID_WINDOWSETLEFT, ...TOP, ...WIDTH or ...HEIGHT.
    virtual void OnWindowSetPlacement(DISPID which, long value);

    // The sink connected to the control's DWebBrowserEvents2; null without a control.
    IDispatch* GetEventSink() const { return m_eventSink.Get(); }

    DECLARE_MESSAGE_TABLE()

  protected:
    void PostNcDestroy() override;

    // Starts the installed client with the parameter text and ends the process; when the
    // client cannot be started, returns the system's error code instead.
    virtual DWORD StartGameClient(const CString& clientPath, const CString& params);
    // Where the client is installed; empty when the Program Files folder is not known.
    virtual CString ClientPath() const;
    // Hands the document host handler to `document` if it takes one.
    void AttachUIHandler(IDispatch* document);

  private:
    // Posted to the host when a top-level navigation failed: the error page is opened once
    // the control's event call has returned.
    static constexpr UINT kShowErrorPage = WM_APP + 0x1E0;

    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    LRESULT OnShowErrorPage(WPARAM, LPARAM);
    // Opens a wide address with the control's navigation flags (navNoHistory, ...).
    void NavigateWide(const std::wstring& url, long flags);
    void Notify(UINT code, BrowserNotification& record);
    bool IsTopLevel(IDispatch* source) const;
    void ReleaseBrowser();
    // Connects a new event sink to the control; false when that cannot be done.
    bool ConnectEvents();
    void ApplyZoom();

    // The event table: routines that take the control's arguments apart.
    struct EventEntry {
        UINT controlId;
        DISPID id;
        void (SimpleBrowser::*dispatch)(const winlib::EventArgs&);
    };
    void DispatchControlEvent(UINT controlId, DISPID id, const winlib::EventArgs& args);

    void BeforeNavigate2(const winlib::EventArgs& args);
    void DocumentComplete(const winlib::EventArgs& args);
    void DownloadBegin(const winlib::EventArgs& args);
    void ProgressChange(const winlib::EventArgs& args);
    void DownloadComplete(const winlib::EventArgs& args);
    void NavigateComplete2(const winlib::EventArgs& args);
    void NoteFrame(const std::wstring& url);
    bool LeaveUntrustedDocument(const std::wstring& url);
    void StatusTextChange(const winlib::EventArgs& args);
    void TitleChange(const winlib::EventArgs& args);
    void PrintTemplateInstantiation(const winlib::EventArgs& args);
    void PrintTemplateTeardown(const winlib::EventArgs& args);
    void NewWindow2(const winlib::EventArgs& args);
    void NewWindow3(const winlib::EventArgs& args);
    void WindowClosing(const winlib::EventArgs& args);
    void WindowSetLeft(const winlib::EventArgs& args);
    void WindowSetTop(const winlib::EventArgs& args);
    void WindowSetWidth(const winlib::EventArgs& args);
    void WindowSetHeight(const winlib::EventArgs& args);
    void NavigateError(const winlib::EventArgs& args);
    // A new window asked for by a page; `url` is null or empty when not known yet.
    void OpenPopup(IDispatch** newBrowser, VARIANT_BOOL* cancel, const std::wstring* url);

    static const EventEntry kEvents[];

    const Role m_role;
    CString m_strStartUrl;
    COleControlWnd m_wndControl;
    IWebBrowser2* m_pBrowser;
    CDocHostUIHandler* m_pUIHandler;
    CString m_strLaunchParams;
    IDispatch* m_pBrowserDispatch;
    CString m_strFirstUrl;
    // Set by the reload that follows a DocumentComplete, so that the reload's own
    // DocumentComplete does not reload again; a new top-level navigation clears it.
    bool m_bReloadedThisNavigation;
    // The top-level navigation on its way carries post data (from BeforeNavigate2 to
    // NavigateComplete2); the document shown now was the answer to one.
    bool m_bPostPending;
    bool m_bPostedNavigation;
    CString m_strDocumentUrl;
    std::string m_strDocumentTrust;
    // A top-level document has arrived since the browser was made (about:blank aside).
    bool m_bDocumentShown = false;
    bool m_bUntrustedFrame = false;
    // The pop-up made for the last new window asked for, while its browser has not begun a
    // navigation: the engine may ask twice for one window (NewWindow2, then NewWindow3).
    HWND m_hwndWaitingPopup;
    // Failed top-level navigations and the error page shown in their place.
    errorpage::Tracker m_errors;
    int m_nZoom = 100;
    winlib::ComPtr<winlib::EventSink> m_eventSink;
};
