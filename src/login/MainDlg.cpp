#include "login/MainDlg.h"

#include <cstdlib>
#include <string>

#include "app/ConfigStore.h"
#include "winlib/StartupProfile.h"
#include "res/resource.h"

// Kept in UTF-16 and shown through the wide message box, so they read right under any
// ANSI code page.
const wchar_t CMainDlg::kCloseQuestion[] = L"此操作将退去游戏 ，是否继续？";
const wchar_t CMainDlg::kCloseCaption[] = L"提示";

namespace {

// The login background's full path in UTF-16; empty when there is none. Built from the wide
// program path, so that the background loads from any install folder.
std::wstring LoginBackgroundPathW() {
    return CConfigStore::Instance().LoginBackgroundPathW();
}

// The background window loads the image while the base is constructed.
const wchar_t* OrNull(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

// Places one skin button and gives it its faces and tip: keys "<prefix>_posx" and so on.
void SetUpButton(CxSkinButton& button, const std::string& prefix, const char* tip) {
    CConfigStore& config = CConfigStore::Instance();
    int x = config.IntValue(prefix + "_posx");
    int y = config.IntValue(prefix + "_posy");
    int width = config.IntValue(prefix + "_width");
    int height = config.IntValue(prefix + "_height");
    button.MoveWindow(x, y, width, height, TRUE);
    std::string normal = config.ImagePath(prefix + "_normal");
    std::string pressed = config.ImagePath(prefix + "_down");
    std::string hover = config.ImagePath(prefix + "_over");
    button.LoadSkinImages(normal.c_str(), pressed.c_str(), hover.c_str());
    button.SetTipText(tip);
}

}  // namespace

CMainDlg::CMainDlg()
    : CImgWnd(OrNull(LoginBackgroundPathW())),
      m_hIcon(static_cast<HICON>(
          ::LoadImageA(nullptr, "data\\main.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE))) {}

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

    CConfigStore& config = CConfigStore::Instance();
    std::string url = config.Value("login_url");
    int x = config.IntValue("login_browserctrl_posx");
    int y = config.IntValue("login_browserctrl_posy");
    int width = config.IntValue("login_browserctrl_width");
    int height = config.IntValue("login_browserctrl_height");
    // Both windows still stand at the screen's origin, so the screen rectangle the browser
    // takes is measured from the top-left corner of the background image.
    m_browser.CreateFromPlaceholder(this, IDC_LOGIN_BROWSER, url.c_str(), x, y, width, height);

    SetUpButton(m_btnMinimize, "login_minibtn", "MiniWindow");
    SetUpButton(m_btnClose, "login_closebtn", "closewindow");
    STARTUP_MARK("buttons set up");
    return TRUE;
}

void CMainDlg::OnPaint() {
    if (!PaintIconWhileMinimized(m_hIcon)) Default();
}

void CMainDlg::OnCloseButton() {
    if (::MessageBoxW(m_hWnd, kCloseQuestion, kCloseCaption, MB_OKCANCEL) == IDOK) std::exit(1);
}

void CMainDlg::OnMinimizeButton() {
    // The login window goes with its owner.
    if (m_pBackground) m_pBackground->ShowWindow(SW_MINIMIZE);
}

// clang-format off
BEGIN_MESSAGE_TABLE(CMainDlg, CImgWnd)
    On::Paint(&CMainDlg::OnPaint),
    On::Clicked(IDC_LOGIN_CLOSE, &CMainDlg::OnCloseButton),
    On::Clicked(IDC_LOGIN_MINIMIZE, &CMainDlg::OnMinimizeButton),
END_MESSAGE_TABLE()
// clang-format on
