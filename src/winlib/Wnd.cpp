#include "winlib/Wnd.h"

#include <exception>
#include <new>
#include <set>
#include <string>

#include "winlib/App.h"

namespace {

// The window property that links a window to its object.
const char kObjectProperty[] = "winlib.CWnd";

// The object the next window created on this thread belongs to (see CreationHook).
thread_local CWnd* t_pendingWindow = nullptr;

bool IsInRange(UINT message, const MessageTable::Entry& e) {
    return message >= e.first && message <= e.last;
}

// Whether a WM_COMMAND entry is for this command: the same id from the same kind of source.
bool IsForCommand(const MessageTable::Entry& e, WPARAM wParam, LPARAM lParam) {
    using Source = MessageTable::CommandSource;
    if (e.id != LOWORD(wParam)) return false;
    const UINT code = HIWORD(wParam);
    if (lParam != 0) return e.source == Source::Control && e.code == code;
    if (code == 0) return e.source == Source::Menu;
    if (code == 1) return e.source == Source::Accelerator;
    return false;
}

}  // namespace

const MessageTable::Entry* MessageTable::Find(UINT message, WPARAM wParam, LPARAM lParam) const {
    for (const MessageTable* table = this; table; table = table->m_base) {
        for (const Entry& e : table->m_entries) {
            if (!IsInRange(message, e)) continue;
            if (message == WM_COMMAND && !IsForCommand(e, wParam, lParam)) continue;
            return &e;
        }
    }
    return nullptr;
}

const MessageTable& CWnd::Messages() {
    static const MessageTable table(nullptr, {});
    return table;
}

CWnd::~CWnd() {
    // The rule (see the class) was broken if a window is left: it must neither outlive its
    // object nor send its last messages into the half-destroyed one.
    if (HWND hwnd = m_hWnd) {
        if (!UnsubclassWindow()) {
            // Another procedure sits over ours: ours stays in the chain without an object.
            ::RemovePropA(hwnd, kObjectProperty);
            m_pfnSuper = nullptr;
            m_hWnd = nullptr;
        }
        ::DestroyWindow(hwnd);
        EndAsMainWindow();
    }
    // No dangling main-window reference, even to an object whose window never existed.
    CWinApp* app = CWinApp::Current();
    if (app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd) return nullptr;
    return static_cast<CWnd*>(::GetPropA(hwnd, kObjectProperty));
}

void CWnd::Attach(HWND hwnd) {
    m_hWnd = hwnd;
    ::SetPropA(hwnd, kObjectProperty, this);
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return FALSE;
    Attach(hwnd);
    PreSubclassWindow();
    HookWindowProc();
    return TRUE;
}

void CWnd::HookWindowProc() {
    m_pfnSuper = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(
        m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWindowProc)));
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent || !parent->m_hWnd) return FALSE;
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
    HWND hwnd = m_hWnd;
    if (!hwnd) return nullptr;
    if (::IsWindow(hwnd)) {
        if (m_pfnSuper) {
            const WNDPROC top = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
            if (top != &CWnd::StaticWindowProc) return nullptr;
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        }
        ::RemovePropA(hwnd, kObjectProperty);
    }
    m_pfnSuper = nullptr;
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::CreateAttached(const std::function<HWND()>& create) {
    if (m_hWnd) return FALSE;
    HWND hwnd = nullptr;
    {
        winlib::CreationHook hook(this);
        if (!hook.Installed()) return FALSE;
        hwnd = create();
    }
    if (hwnd && hwnd == m_hWnd) return TRUE;
    // Created, but not given to this object: no window may live without its object.
    if (hwnd) ::DestroyWindow(hwnd);
    // Attached to a window whose creation was then refused: nothing of it is left.
    if (m_hWnd && !::IsWindow(m_hWnd)) {
        m_hWnd = nullptr;
        m_pfnSuper = nullptr;
    }
    return FALSE;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    const RECT& rect, HWND parent, UINT id) {
    return CreateAttached([&] {
        return ::CreateWindowExA(exStyle, className, windowName, style, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                 ::GetModuleHandleA(nullptr), nullptr);
    });
}

const char* CWnd::RegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    // Registered classes live as long as the process; so do their names.
    static std::set<std::string> names;
    char name[96];
    wsprintfA(name, "winlib:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
              static_cast<void*>(background), static_cast<void*>(icon));
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    if (!::GetClassInfoA(instance, name, &wc)) {
        wc.style = classStyle;
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = instance;
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = name;
        if (!::RegisterClassA(&wc)) return nullptr;
    }
    return names.insert(name).first->c_str();
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(MSG* msg) {
    for (HWND hwnd = msg->hwnd; hwnd;) {
        // Taken before the call, which may destroy the window.
        const bool child = (::GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) != 0;
        const HWND parent = child ? ::GetParent(hwnd) : nullptr;
        CWnd* wnd = FromHandlePermanent(hwnd);
        if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
        hwnd = parent;
    }
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Owner drawing and control colours are the control's own business.
    HWND child = nullptr;
    if (message == WM_DRAWITEM)
        child = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
    else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        child = reinterpret_cast<HWND>(lParam);
    if (child && child != m_hWnd) {
        LRESULT result = 0;
        CWnd* control = FromHandlePermanent(child);
        if (control && control->OnChildNotify(message, wParam, lParam, &result)) return result;
    }
    if (const MessageTable::Entry* entry = GetMessageTable().Find(message, wParam, lParam))
        return entry->handler(*this, message, wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) return 0;
    if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // The saved message belongs to the window it came for, not to one created since.
    if (!m_hWnd || m_current.hwnd != m_hWnd) return 0;
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

RECT CWnd::GetWindowRect() const {
    RECT r{};
    ::GetWindowRect(m_hWnd, &r);
    return r;
}

RECT CWnd::GetClientRect() const {
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    return r;
}

void CWnd::ScreenToClient(RECT* r) const {
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(r), 2);
}

void CWnd::ClientToScreen(RECT* r) const {
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(r), 2);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) const {
    return ModifyLong(GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) const {
    return ModifyLong(GWL_EXSTYLE, remove, add, flags);
}

BOOL CWnd::ModifyLong(int index, DWORD remove, DWORD add, UINT flags) const {
    DWORD style = static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, index));
    DWORD updated = (style & ~remove) | add;
    if (style == updated) return FALSE;
    ::SetWindowLongPtrA(m_hWnd, index, static_cast<LONG_PTR>(updated));
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

CString CWnd::GetWindowText() const {
    int length = ::GetWindowTextLengthA(m_hWnd);
    if (length <= 0) return CString();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int copied = ::GetWindowTextA(m_hWnd, &text[0], length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return CString(text);
}

void CWnd::OnNcDestroy() {
    HWND hwnd = m_hWnd;
    DefWindowProc(WM_NCDESTROY, 0, 0);
    if (::IsWindow(hwnd)) ::RemovePropA(hwnd, kObjectProperty);
    m_pfnSuper = nullptr;
    m_hWnd = nullptr;
    EndAsMainWindow();
    PostNcDestroy();
}

void CWnd::EndAsMainWindow() {
    // Modal loops still running end in turn on the quit request.
    CWinApp* app = CWinApp::Current();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
}

LRESULT CALLBACK CWnd::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window's last message: the object lets go of it and stays (see PostNcDestroy).
        wnd->OnNcDestroy();
        return 0;
    }
    MSG saved = wnd->m_current;
    wnd->m_current = MSG{hwnd, message, wParam, lParam, 0, {}};
    LRESULT result = 0;
    // No exception may unwind through the system's frames. Out of memory drops the one
    // message; anything else is a fault of ours, left to the crash report.
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        result = 0;
    } catch (...) {
        std::terminate();
    }
    wnd->m_current = saved;
    return result;
}

// Attaches the pending object at the creation of its window, so that it sees the window's
// very first messages.
struct WndHooks {
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND && t_pendingWindow) {
            CWnd* wnd = t_pendingWindow;
            t_pendingWindow = nullptr;
            wnd->Attach(reinterpret_cast<HWND>(wParam));
            wnd->HookWindowProc();
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

namespace winlib {

CreationHook::CreationHook(CWnd* wnd)
    : m_hook(::SetWindowsHookExA(WH_CBT, &WndHooks::CbtProc, nullptr, ::GetCurrentThreadId())),
      m_previous(t_pendingWindow) {
    t_pendingWindow = wnd;
}

CreationHook::~CreationHook() {
    t_pendingWindow = m_previous;
    if (m_hook) ::UnhookWindowsHookEx(m_hook);
}

}  // namespace winlib
