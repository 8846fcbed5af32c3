#include "winlib/ToolTip.h"

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    RECT none{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    return CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, none,
                    parent ? parent->m_hWnd : nullptr, 0);
}

TTTOOLINFOA CToolTipCtrl::ToolInfo(CWnd* tool, UINT_PTR toolId) {
    TTTOOLINFOA info{};
    // The version-2 layout is understood by every common-controls version.
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    HWND hwnd = tool ? tool->m_hWnd : nullptr;
    if (toolId == 0) {
        // For a whole window, the flag makes uId a window handle and the parent takes the hwnd
        // field; for a rectangle, hwnd is the tool window itself.
        info.uFlags = TTF_IDISHWND;
        info.hwnd = ::GetParent(hwnd);
        info.uId = reinterpret_cast<UINT_PTR>(hwnd);
    } else {
        info.hwnd = hwnd;
        info.uId = toolId;
    }
    return info;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, const char* text, const RECT* rect, UINT_PTR toolId) {
    if (!m_hWnd || !tool || !tool->m_hWnd) return FALSE;
    TTTOOLINFOA info = ToolInfo(tool, toolId);
    if (rect) info.rect = *rect;
    info.hinst = ::GetModuleHandleA(nullptr);
    // The field is not const because TTM_GETTEXTA writes through it; adding a tool only reads the
    // text.
    info.lpszText = const_cast<char*>(text ? text : "");
    return SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* tool, UINT_PTR toolId) {
    if (!m_hWnd || !tool) return;
    TTTOOLINFOA info = ToolInfo(tool, toolId);
    info.hinst = ::GetModuleHandleA(nullptr);
    info.lpszText = const_cast<char*>(text ? text : "");
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(const wchar_t* text, CWnd* tool, UINT_PTR toolId) {
    if (!m_hWnd || !tool) return;
    // The same record in its wide form: the fields the A form fills are laid out alike.
    const TTTOOLINFOA narrow = ToolInfo(tool, toolId);
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.uFlags = narrow.uFlags;
    info.hwnd = narrow.hwnd;
    info.uId = narrow.uId;
    info.hinst = ::GetModuleHandleA(nullptr);
    info.lpszText = const_cast<wchar_t*>(text ? text : L"");
    SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

CString CToolTipCtrl::GetText(CWnd* tool, UINT_PTR toolId) const {
    if (!m_hWnd || !tool) return CString();
    // TTM_GETTEXTA has no length; tool texts are short, and 1024 is the control's own limit.
    char buffer[1024] = "";
    TTTOOLINFOA info = ToolInfo(tool, toolId);
    info.lpszText = buffer;
    SendMessage(TTM_GETTEXTA, sizeof(buffer), reinterpret_cast<LPARAM>(&info));
    // Guarantees an end for CString, which reads up to the first zero, even if the buffer was
    // filled completely.
    buffer[sizeof(buffer) - 1] = '\0';
    return CString(buffer);
}
