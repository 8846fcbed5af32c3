#include "login/MainDlg.h"

#include <cstdlib>
#include <string>

#include "app/ConfigStore.h"
#include "app/SkinImage.h"
#include "app/SkinScale.h"
#include "browser/Trust.h"
#include "diag/Log.h"
#include "game/EnterGameDlg.h"
#include "winlib/App.h"
#include "winlib/StartupProfile.h"
#include "winlib/Text.h"
#include "res/resource.h"

namespace {

// The skin's text or the built-in one, in UTF-16 so that it reads right under any ANSI code
// page.
std::wstring Text(const char* key) {
    return CConfigStore::Instance().Text(key);
}

// The login background's full path in UTF-16; empty when there is none. Built from the wide
// program path, so that the background loads from any install folder.
std::wstring LoginBackgroundPathW() {
    return CConfigStore::Instance().LoginBackgroundPathW();
}

// The background window loads the image while the base is constructed.
const wchar_t* OrNull(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

// A position or size of the skin, read from the key, at the scale.
int Scaled(const std::string& key, int percent) {
    return scale::Apply(CConfigStore::Instance().IntValue(key), percent);
}

// Places one skin button at the scale: keys "<prefix>_posx" and so on.
void PlaceButton(CxSkinButton& button, const std::string& prefix, int percent) {
    button.SetScale(percent);
    button.MoveWindow(Scaled(prefix + "_posx", percent), Scaled(prefix + "_posy", percent),
                      Scaled(prefix + "_width", percent), Scaled(prefix + "_height", percent),
                      TRUE);
}

const char kNotBmp[] = "not a BMP file the system loads";

// Gives one skin button its faces and its tip, "<prefix>_tips".
void SkinButton(CxSkinButton& button, const std::string& prefix) {
    CConfigStore& config = CConfigStore::Instance();
    std::string normal = config.ImagePath(prefix + "_normal");
    std::string pressed = config.ImagePath(prefix + "_down");
    std::string hover = config.ImagePath(prefix + "_over");
    const CxSkinButton::Faces loaded =
        button.LoadSkinImages(normal.c_str(), pressed.c_str(), hover.c_str());
    if (!loaded.normal) skinimage::LogNotLoaded((prefix + "_normal").c_str(), normal, kNotBmp);
    if (!loaded.pressed) skinimage::LogNotLoaded((prefix + "_down").c_str(), pressed, kNotBmp);
    if (!loaded.hover) skinimage::LogNotLoaded((prefix + "_over").c_str(), hover, kNotBmp);
    // Optional: without it the focus shows the hover face.
    const std::string focusKey = prefix + "_focus";
    const std::string focus = config.ImagePath(focusKey);
    if (!config.Value(focusKey).empty() && !button.LoadFocusImage(focus.c_str()))
        skinimage::LogNotLoaded(focusKey.c_str(), focus, kNotBmp);
    button.SetSpareName(config.Value(prefix + "_name"));
    const std::wstring tip = Text((prefix + "_tips").c_str());
    button.SetTipText(winlib::ToNarrow(tip.data(), tip.size(), CP_ACP).c_str(), tip);
}

BOOL CALLBACK FindGameWindow(HWND hwnd, LPARAM found) {
    if (!dynamic_cast<CEnterGameDlg*>(CWnd::FromHandlePermanent(hwnd))) return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}
bool GameWindowOpen() {
    bool found = false;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindGameWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}
}  // namespace

CMainDlg::CMainDlg() : CImgWnd(OrNull(LoginBackgroundPathW()), skinscale::PercentOnPrimary()) {}

// Members go in reverse order: the browser, the close button, the minimise button; then
// the frame, which deletes the background window object.
CMainDlg::~CMainDlg() = default;

void CMainDlg::DoDataExchange(CDataExchange* dx) {
    CImgWnd::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOGIN_MINIMIZE, m_btnMinimize);
    DDX_Control(dx, IDC_LOGIN_CLOSE, m_btnClose);
}

BOOL CMainDlg::OnInitDialog() {
    CImgWnd::OnInitDialog();
    STARTUP_MARK("windows created");
    // Named as the game window is, by the game's title: the taskbar and screen readers say it.
    const std::string title = CConfigStore::Instance().Value("game_title");
    SetWindowText(title.c_str());
    if (Background()) Background()->SetWindowText(title.c_str());

    std::string url = CConfigStore::Instance().Value("login_url");
    // Both windows still stand at the screen's origin, so the screen rectangle the browser
    // takes is measured from the top-left corner of the background image.
    m_createdRect = GetWindowRect();
    m_createdOrigin = POINT{0, 0};
    ClientToScreen(&m_createdOrigin);
    m_browser.SetZoom(m_scale);  // the pages at the skin's scale
    m_browser.CreateFromPlaceholder(
        this, IDC_LOGIN_BROWSER, url.c_str(), Scaled("login_browserctrl_posx", m_scale),
        Scaled("login_browserctrl_posy", m_scale), Scaled("login_browserctrl_width", m_scale),
        Scaled("login_browserctrl_height", m_scale));
    if (m_scale != scale::kUnscaled) PlaceBrowserControl();

    PlaceButton(m_btnMinimize, "login_minibtn", m_scale);
    SkinButton(m_btnMinimize, "login_minibtn");
    PlaceButton(m_btnClose, "login_closebtn", m_scale);
    SkinButton(m_btnClose, "login_closebtn");
    STARTUP_MARK("buttons set up");
    return TRUE;
}

BOOL CMainDlg::PreTranslateMessage(MSG* msg) {
    bool backwards = false;
    if (CxSkinButton::IsTabPress(*msg, backwards) &&
        (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
        // The page's engine sees a Tab aimed at it first; one that it leaves, and one outside
        // the page, goes round the buttons.
        if (PreTranslateControlKey(msg)) return TRUE;
        if (CxSkinButton::FocusNext(m_hWnd, msg->hwnd, backwards)) return TRUE;
        return ::IsDialogMessageA(m_hWnd, msg);
    }
    return CImgWnd::PreTranslateMessage(msg);
}

void CMainDlg::PlaceBrowserControl() {
    HWND control =
        m_browser.m_hWnd ? ::GetDlgItem(m_browser.m_hWnd, SimpleBrowser::kControlId) : nullptr;
    if (!control) return;
    const int width = m_createdRect.right - m_createdRect.left;
    const int height = m_createdRect.bottom - m_createdRect.top;
    const scale::Edges edges =
        scale::LoginControlRect(m_createdRect.left, m_createdRect.top, width, height, m_scale);
    ::MoveWindow(control, edges.left, edges.top, edges.right - edges.left, edges.bottom - edges.top,
                 TRUE);
}

void CMainDlg::OnFrameDpiChanged(int dpi, const RECT& suggested) {
    const int percent = skinscale::PercentForDpi(dpi);
    if (percent == m_scale || !m_pBackground || !m_hWnd) return;
    m_scale = percent;
    // The background moves to the system's place for it and presents its image at the new
    // scale there; the login window follows both.
    m_pBackground->SetWindowPos(nullptr, suggested.left, suggested.top, 0, 0,
                                SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_pBackground->SetScale(percent);

    if (m_browser.m_hWnd) {
        // Where the browser took its place at creation, now at the new scale.
        m_browser.MoveWindow(Scaled("login_browserctrl_posx", percent) - m_createdOrigin.x,
                             Scaled("login_browserctrl_posy", percent) - m_createdOrigin.y,
                             Scaled("login_browserctrl_width", percent),
                             Scaled("login_browserctrl_height", percent), TRUE);
        PlaceBrowserControl();
    }
    m_browser.SetZoom(percent);
    PlaceButton(m_btnMinimize, "login_minibtn", percent);
    PlaceButton(m_btnClose, "login_closebtn", percent);
}

void CMainDlg::OnBackgroundMissing() {
    skinimage::LogNotLoaded("login_bg", LoginBackgroundPathW(), "not an image the system reads");
}

void CMainDlg::OnPaint() {
    if (!PaintIconWhileMinimized(m_pBackground->Icon())) Default();
}

void CMainDlg::OnCloseButton() {
    if (::MessageBoxW(m_hWnd, Text("login_closebtn_callbacktips").c_str(),
                      Text("message_caption").c_str(), MB_OKCANCEL) != IDOK)
        return;
    diag::ProcessEnding(1, "the player closed the login window");
    std::exit(1);
}

void CMainDlg::OnMinimizeButton() {
    // The login window goes with its owner.
    CloseLogin();
}

// clang-format off
BEGIN_MESSAGE_TABLE(CMainDlg, CImgWnd)
    On::Paint(&CMainDlg::OnPaint),
    On::Clicked(IDC_LOGIN_CLOSE, &CMainDlg::OnCloseButton),
    On::Clicked(IDC_LOGIN_MINIMIZE, &CMainDlg::OnMinimizeButton),
END_MESSAGE_TABLE()
// clang-format on

void CMainDlg::ShowGame(const char* url) {
    // One game window at a time: the login page stays alive while it runs. The game window
    // opens only an address the operator trusts.
    if (!url || GameWindowOpen()) return;
    if (!trust::Allows(ConfiguredTrustedHosts(), url)) {
        diag::Info("trust", "show_game: %s not opened: not in trusted_hosts",
                   diag::Address(url).c_str());
        return;
    }
    if (Background()) Background()->ShowWindow(SW_HIDE);

    CEnterGameDlg game;
    game.SetStartPage(url);
    CWinApp* app = CWinApp::Current();
    CWnd* previousMain = app ? app->m_pMainWnd : nullptr;
    // Its destruction ends the application, and with it the login frame's loop.
    if (app) app->m_pMainWnd = &game;
    game.DoModal();
    // It never came up: its window could not be made, or went during its own creation (a
    // control could not be made). The login frame carries on instead.
    if (app && !game.CameUp()) {
        // Gone during its creation, the main window took the reference with it and asked to
        // quit: not the player's request.
        MSG quit;
        if (!app->m_pMainWnd) ::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        app->m_pMainWnd = previousMain;
        if (Background()) Background()->ShowWindow(SW_SHOW);
    }
}

void CMainDlg::CloseLogin() {
    if (Background()) Background()->ShowWindow(SW_MINIMIZE);
}

void CMainDlg::ShowLogin() {
    if (Background()) Background()->ShowWindow(SW_SHOWNORMAL);
}
