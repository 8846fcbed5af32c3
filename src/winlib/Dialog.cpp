#include "winlib/Dialog.h"

#include <vector>

#include "winlib/App.h"
#include "winlib/ControlSite.h"
#include "winlib/Handles.h"
#include "winlib/portable/IconPlace.h"

namespace {

// Everything is handled by the dialog object's window procedure; the dialog manager's
// procedure only supplies the defaults.
INT_PTR CALLBACK NoDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

const DLGTEMPLATE* FindTemplate(HINSTANCE instance, UINT id) {
    HRSRC resource = ::FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    if (!resource)
        resource = ::FindResourceExA(instance, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(id),
                                     MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
    if (!resource) return nullptr;
    HGLOBAL loaded = ::LoadResource(instance, resource);
    return loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
}

bool SamePosition(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top;
}

// Messages that mean the queue went idle when they have been handled.
bool IsIdleMessage(const MSG& msg) {
    return msg.message != WM_PAINT && msg.message != 0x0118 /* system timer (caret) */;
}

}  // namespace

// While a modal loop runs: the owner is enabled again as the dialog's destruction begins,
// before the system hides the dialog, also when the window is destroyed while its loop runs.
struct ModalLoops {
    explicit ModalLoops(CDialog* dialog)
        : m_hook(
              ::SetWindowsHookExA(WH_CBT, &ModalLoops::CbtProc, nullptr, ::GetCurrentThreadId())) {
        Running().push_back(dialog);
    }
    ~ModalLoops() {
        Running().pop_back();
        if (m_hook) ::UnhookWindowsHookEx(m_hook);
    }
    ModalLoops(const ModalLoops&) = delete;
    ModalLoops& operator=(const ModalLoops&) = delete;

  private:
    // The dialogs of this thread whose modal loops run, the innermost last.
    static std::vector<CDialog*>& Running() {
        static thread_local std::vector<CDialog*> dialogs;
        return dialogs;
    }
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_DESTROYWND) {
            for (CDialog* dialog : Running())
                if (dialog->m_hWnd == reinterpret_cast<HWND>(wParam)) dialog->GiveOwnerBack();
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    HHOOK m_hook;
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.m_hWnd || !dx || !dx->m_pDlgWnd) return;
    control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

// OK and Cancel: their buttons, and the dialog manager's Enter and Escape (or a menu) when
// the dialog has no such button.
// clang-format off
BEGIN_MESSAGE_TABLE(CDialog, CWnd)
    On::Clicked(IDOK, &CDialog::OnOK),
    On::MenuCommand(IDOK, &CDialog::OnOK),
    On::Clicked(IDCANCEL, &CDialog::OnCancel),
    On::MenuCommand(IDCANCEL, &CDialog::OnCancel),
END_MESSAGE_TABLE()
// clang-format on

BOOL CDialog::CreateFromTemplate(UINT templateId, HWND owner) {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    const DLGTEMPLATE* dialogTemplate = FindTemplate(instance, templateId);
    if (!dialogTemplate) return FALSE;
    return CreateAttached([&] {
        return ::CreateDialogIndirectParamA(instance, dialogTemplate, owner, &NoDialogProc, 0);
    });
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    return CreateFromTemplate(templateId, parent ? parent->m_hWnd : nullptr);
}

INT_PTR CDialog::DoModal() {
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    m_hDisabledOwner = nullptr;
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        m_hDisabledOwner = owner;
    }

    m_bInModalLoop = true;
    m_bEndModal = false;
    m_nModalResult = -1;
    INT_PTR result = -1;
    {
        ModalLoops running(this);
        if (CreateFromTemplate(m_nIDTemplate, owner)) result = RunModalLoop();

        // The owner first, then the dialog hidden: hiding the active window while its owner
        // is still disabled would send activation to another application.
        const bool wasActive = m_hWnd && ::GetActiveWindow() == m_hWnd;
        GiveOwnerBack();
        if (wasActive && owner && ::IsWindow(owner)) ::SetActiveWindow(owner);
        if (m_hWnd)
            SetWindowPos(nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        DestroyWindow();
    }
    m_bInModalLoop = false;
    return result;
}

void CDialog::GiveOwnerBack() {
    HWND owner = m_hDisabledOwner;
    m_hDisabledOwner = nullptr;
    if (owner && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
}

INT_PTR CDialog::RunModalLoop() {
    bool showOnIdle = (GetStyle() & WS_VISIBLE) == 0;
    bool idle = true;
    MSG msg;
    for (;;) {
        if (!ContinueModal()) return m_nModalResult;
        // The dialog is shown the first time the queue runs empty.
        while (idle && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (showOnIdle && m_hWnd) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                showOnIdle = false;
            }
            idle = false;
        }
        do {
            if (!ContinueModal()) return m_nModalResult;
            if (::GetMessageA(&msg, nullptr, 0, 0) <= 0) {
                // Pass the quit request on to the loop this one is nested in.
                int code = static_cast<int>(msg.wParam);
                if (CWinApp* app = CWinApp::Current()) app->RememberQuit(code);
                ::PostQuitMessage(code);
                return -1;
            }
            if (!CWnd::WalkPreTranslateTree(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
            if (!ContinueModal()) return m_nModalResult;
            if (IsIdleMessage(msg)) idle = true;
        } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

void CDialog::EndDialog(int result) {
    if (m_bInModalLoop) {
        m_nModalResult = result;
        m_bEndModal = true;
        if (m_hWnd) PostMessage(WM_NULL);
    } else if (m_hWnd) {
        ::EndDialog(m_hWnd, result);
    }
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Only keyboard and mouse input for this dialog or its descendants.
    bool input = (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
                 (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST);
    if (!input || !m_hWnd) return FALSE;
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
    if (PreTranslateControlKey(msg)) return TRUE;
    return ::IsDialogMessageA(m_hWnd, msg);
}

BOOL CDialog::PreTranslateControlKey(MSG* msg) {
    if (!m_hWnd) return FALSE;
    COleControlWnd* control = COleControlWnd::FromDescendant(msg->hwnd, m_hWnd);
    return control && control->TranslateAccelerator(msg) ? TRUE : FALSE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) return CWnd::WindowProc(message, wParam, lParam);

    DWORD style = GetStyle();
    RECT before = GetWindowRect();
    BOOL result = OnInitDialog();
    // A top-level dialog that its initialisation left where the template put it is centred,
    // even if it changed its size (a window that takes the size of its image). The same rule
    // on every system, not a Wine workaround (winlib/Platform.h).
    if (m_hWnd && !(style & (WS_CHILD | WS_VISIBLE | DS_CENTER)) && !(GetStyle() & WS_VISIBLE) &&
        SamePosition(before, GetWindowRect()))
        CenterWindow();
    return result;
}

void CDialog::CenterWindow() {
    DWORD style = GetStyle();
    HWND center = (style & WS_CHILD) ? GetParent() : ::GetWindow(m_hWnd, GW_OWNER);
    if (center && (!::IsWindowVisible(center) || ::IsIconic(center))) center = nullptr;

    RECT area{};
    RECT over{};
    if (style & WS_CHILD) {
        HWND parent = GetParent();
        ::GetClientRect(parent, &area);
        if (center) {
            ::GetWindowRect(center, &over);
            ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&over), 2);
        } else {
            over = area;
        }
    } else {
        HWND onMonitor = center;
        CWinApp* app = CWinApp::Current();
        if (!onMonitor && app && app->m_pMainWnd) onMonitor = app->m_pMainWnd->m_hWnd;
        if (!onMonitor) onMonitor = m_hWnd;
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ::GetMonitorInfoA(::MonitorFromWindow(onMonitor, MONITOR_DEFAULTTOPRIMARY), &info);
        area = info.rcWork;
        if (center)
            ::GetWindowRect(center, &over);
        else
            over = area;
    }

    RECT self = GetWindowRect();
    int width = self.right - self.left;
    int height = self.bottom - self.top;
    int left = (over.left + over.right) / 2 - width / 2;
    int top = (over.top + over.bottom) / 2 - height / 2;
    if (left + width > area.right) left = area.right - width;
    if (left < area.left) left = area.left;
    if (top + height > area.bottom) top = area.bottom - height;
    if (top < area.top) top = area.top;
    SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CDialog::PaintIconWhileMinimized(HICON icon) {
    if (!IsIconic()) return false;
    winlib::PaintDC dc(m_hWnd);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(static_cast<HDC>(dc)), 0);
    RECT client = GetClientRect();
    if (icon)
        ::DrawIcon(
            dc, winlib::IconOrigin(client.right - client.left, ::GetSystemMetrics(SM_CXICON)),
            winlib::IconOrigin(client.bottom - client.top, ::GetSystemMetrics(SM_CYICON)), icon);
    return true;
}
