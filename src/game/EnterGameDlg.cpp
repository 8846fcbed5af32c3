#include "game/EnterGameDlg.h"

#include "app/ConfigStore.h"
#include "app/SkinImage.h"
#include "app/SkinScale.h"
#include "controls/ScaledBitmap.h"
#include "diag/Log.h"
#include "game/portable/GameLayout.h"
#include "res/resource.h"

namespace {

std::string Value(const std::string& key) {
    return CConfigStore::Instance().Value(key);
}

int Number(const std::string& key) {
    return CConfigStore::Instance().IntValue(key);
}

std::string ImagePath(const std::string& key) {
    return CConfigStore::Instance().ImagePath(key);
}

const char kNotBmp[] = "not a BMP file the system loads";

void Move(CWnd& wnd, const gamewindow::Box& box) {
    wnd.MoveWindow(box.x, box.y, box.width, box.height, TRUE);
}

}  // namespace

BEGIN_MESSAGE_TABLE(CEnterGameDlg, CDialog)
    On::EraseBkgnd(&CEnterGameDlg::OnEraseBkgnd), On::Paint(&CEnterGameDlg::OnPaint),
        On::Size(&CEnterGameDlg::OnSize), On::LButtonDown(&CEnterGameDlg::OnLButtonDown),
        On::Clicked(IDC_GAME_WIN, &CEnterGameDlg::OnWinButton),
        On::Clicked(IDC_GAME_REFRESH, &CEnterGameDlg::OnRefreshButton),
        On::Clicked(IDC_GAME_CACHE, &CEnterGameDlg::OnCacheButton),
        On::Clicked(IDC_GAME_CLOSE, &CEnterGameDlg::OnCloseButton),
        On::Clicked(IDC_GAME_TRAY, &CEnterGameDlg::OnTrayButton),
        On::Clicked(IDC_GAME_MINI, &CEnterGameDlg::OnMiniButton),
        On::Clicked(IDC_GAME_PAY, &CEnterGameDlg::OnPayButton),
        On::Clicked(IDC_GAME_WEB, &CEnterGameDlg::OnWebButton),
        On::Clicked(IDC_GAME_SERVICE, &CEnterGameDlg::OnServiceButton),
        On::Clicked(IDC_GAME_FORUM, &CEnterGameDlg::OnForumButton),
        On::MenuCommand(kTrayMenuOpenId, &CEnterGameDlg::OnTrayMenuOpen),
        On::Message(WM_TRAY_NOTIFY, &CEnterGameDlg::OnTrayNotify),
        On::Message(WM_DPICHANGED, &CEnterGameDlg::OnDpiChanged),
        On::Close(&CEnterGameDlg::OnClose), On::Destroy(&CEnterGameDlg::OnDestroy),
END_MESSAGE_TABLE()

CEnterGameDlg::CEnterGameDlg()
    : CDialog(IDD_GAME, nullptr),
      m_wpSaved{},
      m_bMaximized(false),
      m_bInitialized(false),
      m_bHiddenByHotKey(false),
      m_nid{},
      m_hIcon(skinimage::LoadProgramIcon()),
      m_scale(scale::kUnscaled) {
    m_wpSaved.length = sizeof(m_wpSaved);
}

// Its own handlers must see the window go (the tray icon's removal): they cannot once this
// part of the object has ended.
CEnterGameDlg::~CEnterGameDlg() {
    if (m_hWnd) DestroyWindow();
}

void CEnterGameDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_GAME_REFRESH, m_btnRefresh);
    DDX_Control(dx, IDC_GAME_CACHE, m_btnCache);
    DDX_Control(dx, IDC_GAME_CLOSE, m_btnClose);
    DDX_Control(dx, IDC_GAME_TRAY, m_btnTray);
    DDX_Control(dx, IDC_GAME_WIN, m_btnWin);
    DDX_Control(dx, IDC_GAME_MINI, m_btnMini);
    DDX_Control(dx, IDC_GAME_PICTURE, m_picGame);
    DDX_Control(dx, IDC_GAME_TITLE, m_stTitle);
    DDX_Control(dx, IDC_GAME_FORUM, m_btnForum);
    DDX_Control(dx, IDC_GAME_SERVICE, m_btnService);
    DDX_Control(dx, IDC_GAME_PAY, m_btnPay);
    DDX_Control(dx, IDC_GAME_WEB, m_btnWeb);
}

BOOL CEnterGameDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    diag::Info("game", "game window opens for %s", diag::Address(m_strUrl.str()).c_str());
    // The taskbar button shows the game's icon, as the login frame's does.
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // Someone else may hold F4; the window then simply has no hot key.
    if (!::RegisterHotKey(m_hWnd, HOTKEY_ID, 0, VK_F4))
        diag::Error("game", "hot key F4 not registered: %s",
                    diag::SystemError(::GetLastError()).c_str());
    m_bMaximized = false;
    m_bInitialized = true;
    // The window opens on the primary monitor (its first placement is on the primary screen).
    m_scale = skinscale::PercentOnPrimary();

    const std::string background = ImagePath("game_bg");
    m_bmpBackground.Reset(skinimage::LoadBitmapFile(background.c_str(), LR_CREATEDIBSECTION));
    if (!m_bmpBackground) skinimage::LogNotLoaded("game_bg", background, kNotBmp);

    CString title;
    CConfigStore::Instance().CopyValue("game_title", title);
    m_stTitle.SetLabelText(title);
    SetWindowText(title);
    m_stTitle.SetLabelTextColor(RGB(gamewindow::ColourComponent(Number("game_title_r")),
                                    gamewindow::ColourComponent(Number("game_title_g")),
                                    gamewindow::ColourComponent(Number("game_title_b"))));
    m_stTitle.MakeLabelTransparent();

    // The picture takes its scale before it loads: it sizes itself to the picture.
    m_picGame.SetScale(m_scale);
    m_picGame.MoveWindow(Scaled(Number("game_gamepic_posx")), Scaled(Number("game_gamepic_posy")),
                         Scaled(gamewindow::kPictureWidth), Scaled(gamewindow::kPictureHeight),
                         TRUE);
    const std::string picture = ImagePath("game_gamepic_normal");
    if (!m_picGame.LoadFile(picture.c_str()))
        skinimage::LogNotLoaded("game_gamepic_normal", picture,
                                "not a picture the system decoder reads");
    m_picGame.Draw();
    ApplyScale();

    // Created a little higher than its final place; the first layout moves it below the band.
    RECT client = GetClientRect();
    CString url = m_strUrl;
    m_browser.CreateFromPlaceholder(this, IDC_GAME_BROWSER, url, 0, Scaled(24), client.right,
                                    client.bottom - Scaled(25));
    // No skinned button may become the default one.
    SendMessage(DM_SETDEFID, IDC_GAME_BROWSER);

    LoadSkin();

    RECT screen{};
    ::GetWindowRect(::GetDesktopWindow(), &screen);
    Move(*this, gamewindow::InitialPlacement(screen.right, screen.bottom));
    ::SetForegroundWindow(m_hWnd);
    return TRUE;
}

int CEnterGameDlg::Scaled(int value) const {
    return scale::Apply(value, m_scale);
}

void CEnterGameDlg::ApplyScale() {
    m_bmpScaledBackground.Reset(
        m_scale != scale::kUnscaled ? controls::ScaleBitmap(m_bmpBackground, m_scale) : nullptr);
    m_stTitle.SetScale(m_scale);
    m_stTitle.MoveWindow(Scaled(Number("game_title_posx")), Scaled(Number("game_title_posy")),
                         Scaled(gamewindow::kTitleWidth), Scaled(gamewindow::kTitleHeight), TRUE);
    m_picGame.SetScale(m_scale);
    m_picGame.SetWindowPos(nullptr, Scaled(Number("game_gamepic_posx")),
                           Scaled(Number("game_gamepic_posy")), 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const gamewindow::ButtonRole& button : gamewindow::kSkinOrder)
        ButtonById(button.id)->SetScale(m_scale);
    m_browser.SetZoom(m_scale);  // the pages too, from the first one on
}

LRESULT CEnterGameDlg::OnDpiChanged(WPARAM wParam, LPARAM lParam) {
    const int percent = skinscale::PercentForDpi(skinscale::DpiOfDpiChanged(wParam));
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    if (percent == m_scale || !suggested) return 0;
    m_scale = percent;
    ApplyScale();
    // The system's rectangle for the window there; its WM_SIZE lays the controls out again.
    MoveWindow(*suggested, TRUE);
    Invalidate(TRUE);
    return 0;
}

void CEnterGameDlg::LoadSkin() {
    using gamewindow::ButtonKey;
    for (const gamewindow::ButtonRole& button : gamewindow::kSkinOrder) {
        CxSkinButton* control = ButtonById(button.id);
        const std::string keys[] = {ButtonKey(button.role, "normal"),
                                    ButtonKey(button.role, "down"), ButtonKey(button.role, "over")};
        const std::string paths[] = {ImagePath(keys[0]), ImagePath(keys[1]), ImagePath(keys[2])};
        const CxSkinButton::Faces loaded =
            control->LoadSkinImages(paths[0].c_str(), paths[1].c_str(), paths[2].c_str());
        const bool faces[] = {loaded.normal, loaded.pressed, loaded.hover};
        for (int i = 0; i < 3; ++i)
            if (!faces[i]) skinimage::LogNotLoaded(keys[i].c_str(), paths[i], kNotBmp);
        // Optional: without it the focus shows the hover face.
        const std::string focusKey = ButtonKey(button.role, "focus");
        const std::string focus = ImagePath(focusKey);
        if (!Value(focusKey).empty() && !control->LoadFocusImage(focus.c_str()))
            skinimage::LogNotLoaded(focusKey.c_str(), focus, kNotBmp);
        control->SetSpareName(Value(ButtonKey(button.role, "name")));
        control->SetTipText(Value(ButtonKey(button.role, "tips")));
    }
}

CxSkinButton* CEnterGameDlg::ButtonById(int id) {
    switch (id) {
        case IDC_GAME_REFRESH:
            return &m_btnRefresh;
        case IDC_GAME_CACHE:
            return &m_btnCache;
        case IDC_GAME_CLOSE:
            return &m_btnClose;
        case IDC_GAME_TRAY:
            return &m_btnTray;
        case IDC_GAME_WIN:
            return &m_btnWin;
        case IDC_GAME_MINI:
            return &m_btnMini;
        case IDC_GAME_PAY:
            return &m_btnPay;
        case IDC_GAME_WEB:
            return &m_btnWeb;
        case IDC_GAME_SERVICE:
            return &m_btnService;
        case IDC_GAME_FORUM:
            return &m_btnForum;
        default:
            return nullptr;
    }
}

void CEnterGameDlg::OnOK() {}

// The background image is stretched over the whole client area, whatever its proportions.
BOOL CEnterGameDlg::OnEraseBkgnd(HDC dc) {
    RECT client = GetClientRect();
    BITMAP image{};
    // Above 100 % the background enlarged once at load, stretched like the file's own.
    HBITMAP background =
        m_bmpScaledBackground ? m_bmpScaledBackground.Get() : m_bmpBackground.Get();
    if (background && ::GetObjectA(background, sizeof(image), &image)) {
        winlib::MemoryDC memory(dc);
        winlib::SelectObjectScope select(memory, background);
        ::StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, image.bmWidth,
                     image.bmHeight, SRCCOPY);
    } else {
        // Without a skin the window shows the plain dialog face.
        ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_3DFACE));
    }
    return TRUE;
}

void CEnterGameDlg::OnPaint() {
    if (!PaintIconWhileMinimized(m_hIcon)) Default();
}

void CEnterGameDlg::OnSize(UINT, int cx, int cy) {
    LayOut(cx, cy);
    Default();
}

// The browser fills everything below the top band; the buttons keep their distance from the
// right edge. The title and the picture stay where initialisation put them.
void CEnterGameDlg::LayOut(int cx, int cy) {
    if (m_browser.GetBrowser()) Move(m_browser, gamewindow::BrowserBox(cx, cy, m_scale));
    if (!m_bInitialized) return;
    // A running animation is left running: one animation per picture.
    m_picGame.Draw();
    for (const gamewindow::ButtonPlace& place : gamewindow::LayoutButtons(cx, &Value, m_scale))
        Move(*ButtonById(place.id), place.box);
}

// The window has no caption: a press on its background drags it like one.
void CEnterGameDlg::OnLButtonDown(UINT, POINT pt) {
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
}

// Maximised to the work area, so that the taskbar stays visible, and back.
void CEnterGameDlg::OnWinButton() {
    if (m_bMaximized) {
        ShowWindow(SW_RESTORE);
    } else {
        ShowWindow(SW_SHOWMAXIMIZED);
        RECT work{};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        MoveWindow(work, TRUE);
    }
    m_bMaximized = !m_bMaximized;
}

bool CEnterGameDlg::SetFullScreen(bool full) {
    if (!m_browser.GetBrowser()) return false;
    if (full) {
        if (IsBrowserFullScreen()) return true;
        m_wpSaved.length = sizeof(m_wpSaved);
        ::GetWindowPlacement(m_hWnd, &m_wpSaved);
        RECT screen{};
        ::GetWindowRect(::GetDesktopWindow(), &screen);
        ::AdjustWindowRectEx(&screen, GetStyle(), FALSE, GetExStyle());
        MoveWindow(screen, TRUE);
        SetBrowserFullScreen(true);
        return true;
    }
    if (IsBrowserFullScreen()) {
        m_wpSaved.length = sizeof(m_wpSaved);
        ::SetWindowPlacement(m_hWnd, &m_wpSaved);
        SetBrowserFullScreen(false);
    }
    return false;
}

bool CEnterGameDlg::IsBrowserFullScreen() const {
    VARIANT_BOOL full = VARIANT_FALSE;
    IWebBrowser2* browser = m_browser.GetBrowser();
    if (!browser || FAILED(browser->get_FullScreen(&full))) return false;
    return full != VARIANT_FALSE;
}

void CEnterGameDlg::SetBrowserFullScreen(bool full) {
    if (IWebBrowser2* browser = m_browser.GetBrowser())
        browser->put_FullScreen(full ? VARIANT_TRUE : VARIANT_FALSE);
}
