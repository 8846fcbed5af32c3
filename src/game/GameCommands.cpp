// What the game window does when the player uses it: the button commands, the tray icon and
// its menu, the F4 hot key, the keyboard and mouse filtering, and closing.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "app/ConfigStore.h"
#include "browser/PageCommands.h"
#include "browser/Trust.h"
#include "diag/Log.h"
#include "game/EnterGameDlg.h"
#include "winlib/Handles.h"
#include "winlib/Text.h"

namespace {

// The skin's text or the built-in one, in UTF-16 so that it reads right under any ANSI code
// page.
std::wstring Text(const char* key) {
    return CConfigStore::Instance().Text(key);
}

// Offered to the window itself for every key message; the window leaves it unhandled, so the
// key goes on to its target.
const UINT kForwardMessage = 0x037F;

// The configuration is 8-bit text in the ANSI code page.
std::wstring Widen(const std::string& text) {
    return winlib::ToWide(text, CP_ACP);
}

// A shortcut button's configured address, in the player's browser. Anything but a web address
// would have the shell run a program or open a file: it opens nothing.
void OpenAddress(const char* key) {
    const std::string address = CConfigStore::Instance().Value(key);
    if (address.empty()) return;
    if (!trust::IsWebAddress(address)) {
        diag::Error("game", "%s not opened: not an http or https address", key);
        return;
    }
    OpenInPlayersBrowser(address.c_str());
}

// A popup menu that is destroyed with its owner object.
struct MenuTraits {
    using Handle = HMENU;
    static HMENU Invalid() { return nullptr; }
    static bool IsValid(HMENU h) { return h != nullptr; }
    static void Close(HMENU h) { ::DestroyMenu(h); }
};
using PopupMenu = winlib::UniqueHandle<MenuTraits>;

}  // namespace

void CEnterGameDlg::OnRefreshButton() {
    m_browser.Refresh();
}

void CEnterGameDlg::OnCacheButton() {
    if (::MessageBoxW(m_hWnd, Text("game_cachebtn_callbacktips").c_str(),
                      Text("message_caption").c_str(), MB_OKCANCEL) != IDOK)
        return;
    PurgeUrlCache();
    ::MessageBoxW(m_hWnd, Text("game_cachebtn_donetips").c_str(),
                  Text("game_cachebtn_donecaption").c_str(), MB_OK);
}

void CEnterGameDlg::OnCloseButton() {
    const std::wstring question =
        Widen(CConfigStore::Instance().Value("game_closebtn_callbacktips"));
    if (::MessageBoxW(m_hWnd, question.c_str(), Text("message_caption").c_str(), MB_OKCANCEL) ==
        IDOK)
        SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CEnterGameDlg::OnTrayButton() {
    MinimizeToTray();
}

void CEnterGameDlg::OnMiniButton() {
    ShowWindow(SW_MINIMIZE);
}

void CEnterGameDlg::OnPayButton() {
    OpenAddress("game_paybtn_url");
}

void CEnterGameDlg::OnWebButton() {
    OpenAddress("game_webbtn_url");
}

void CEnterGameDlg::OnServiceButton() {
    OpenAddress("game_servicebtn_url");
}

void CEnterGameDlg::OnForumButton() {
    OpenAddress("game_forumbtn_url");
}

void CEnterGameDlg::FillTrayIdentity() {
    m_nid = NOTIFYICONDATAW{};
    m_nid.cbSize = sizeof(m_nid);
    m_nid.hWnd = m_hWnd;
    m_nid.uID = TRAY_ICON_ID;
}

// The icon stays in the tray until the window is destroyed; adding it again while it is
// there changes nothing.
void CEnterGameDlg::MinimizeToTray() {
    FillTrayIdentity();
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = WM_TRAY_NOTIFY;
    m_nid.hIcon = m_hIcon;
    ::lstrcpynW(m_nid.szTip, Text("game_trayicon_tips").c_str(), ARRAYSIZE(m_nid.szTip));
    // An icon that is there already refuses the add and takes the modification.
    if (!::Shell_NotifyIconW(NIM_ADD, &m_nid) && !::Shell_NotifyIconW(NIM_MODIFY, &m_nid))
        diag::Error("game", "tray icon not added: %s", diag::SystemError(::GetLastError()).c_str());
    ShowWindow(SW_HIDE);
}

LRESULT CEnterGameDlg::OnTrayNotify(WPARAM iconId, LPARAM mouseMessage) {
    if (iconId != TRAY_ICON_ID) return 0;
    if (mouseMessage == WM_LBUTTONDBLCLK) {
        ShowWindow(SW_SHOW);
    } else if (mouseMessage == WM_RBUTTONUP) {
        ShowTrayMenu();
    }
    return 0;
}

void CEnterGameDlg::ShowTrayMenu() {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    PopupMenu menu(::CreatePopupMenu());
    if (!menu) return;
    ::AppendMenuW(menu, MF_STRING, IDCANCEL, Text("game_traymenu_close").c_str());
    ::AppendMenuW(menu, MF_STRING, kTrayMenuOpenId, Text("game_traymenu_open").c_str());
    // Without the foreground the menu would not close when the player clicks elsewhere.
    ::SetForegroundWindow(m_hWnd);
    ::TrackPopupMenu(menu, 0, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    PostMessage(WM_NULL);
}

// Back from the tray, as the player expects: shown, restored, in front, and the next F4
// hides it again.
void CEnterGameDlg::OnTrayMenuOpen() {
    ShowWindow(IsIconic() ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    m_bHiddenByHotKey = false;
}

void CEnterGameDlg::ToggleByHotKey() {
    if (!m_bHiddenByHotKey) {
        MinimizeToTray();
        m_bHiddenByHotKey = true;
    } else {
        ShowWindow(SW_SHOW);
        m_bHiddenByHotKey = false;
    }
}

BOOL CEnterGameDlg::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
        return CDialog::PreTranslateMessage(msg);
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F5) {
        m_browser.Refresh();
        return TRUE;
    }
    if (msg->message == WM_HOTKEY) {
        ToggleByHotKey();
        return TRUE;
    }
    // No Esc reaches the dialog or the page. Only key messages carry a key code: other
    // messages whose parameter happens to be 27 (a timer, a mouse move with Shift, Ctrl and
    // both buttons down) go on.
    const bool key = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
    if (key && msg->wParam == VK_ESCAPE) return TRUE;
    // The right button acts as the left one, on the page as on the buttons and background.
    if (msg->message == WM_RBUTTONDOWN) msg->message = WM_LBUTTONDOWN;
    if (msg->message == WM_RBUTTONUP) msg->message = WM_LBUTTONUP;
    // Keys never go into the dialog's keyboard navigation. Those aimed at the page reach the
    // page's engine first (Tab between its fields, Enter, its text shortcuts), the others go
    // to their target unchanged.
    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) {
        if (SendMessage(kForwardMessage, 0, reinterpret_cast<LPARAM>(msg))) return TRUE;
        // Outside the page, on the window or one of its skinned buttons, Tab and Shift+Tab go
        // round those buttons; the page keeps its own.
        bool backwards = false;
        const bool onButtons =
            msg->hwnd == m_hWnd || dynamic_cast<CxSkinButton*>(FromHandlePermanent(msg->hwnd));
        if (onButtons && CxSkinButton::IsTabPress(*msg, backwards) &&
            CxSkinButton::FocusNext(m_hWnd, msg->hwnd, backwards))
            return TRUE;
        return PreTranslateControlKey(msg);
    }
    return CDialog::PreTranslateMessage(msg);
}

void CEnterGameDlg::OnClose() {
    ::UnregisterHotKey(m_hWnd, HOTKEY_ID);
    Default();
}

void CEnterGameDlg::OnDestroy() {
    diag::Info("game", "game window closes");
    FillTrayIdentity();
    ::Shell_NotifyIconW(NIM_DELETE, &m_nid);
    Default();
}
