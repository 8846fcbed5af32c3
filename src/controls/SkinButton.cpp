#include "controls/SkinButton.h"

#include <algorithm>
#include <cstdlib>

#include "app/SkinImage.h"
#include "controls/ScaledBitmap.h"

namespace {

const UINT kCaptionFormat = DT_SINGLELINE | DT_VCENTER | DT_CENTER;

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

int ChildCount(HWND parent) {
    int count = 0;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ++count;
    return count;
}

void FillFace(HDC dc, const RECT& rc) {
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
}

// Where a button comes in the Tab order: from left to right, then from top to bottom, then as
// its window lists its children.
struct TabPlace {
    LONG left, top;
    int index;
    bool operator<(const TabPlace& o) const {
        if (left != o.left) return left < o.left;
        return top != o.top ? top < o.top : index < o.index;
    }
};

// The skin button `child` (the window's `index`th child) and its place, if it shows and can be
// used.
CxSkinButton* ReachableButton(HWND child, int index, TabPlace& place) {
    auto* button = dynamic_cast<CxSkinButton*>(CWnd::FromHandlePermanent(child));
    RECT rect{};
    if (!button || !::IsWindowVisible(child) || !::IsWindowEnabled(child) ||
        !::GetWindowRect(child, &rect) || ::IsRectEmpty(&rect))
        return nullptr;
    place = TabPlace{rect.left, rect.top, index};
    return button;
}

HBITMAP LoadFaceImage(const char* path) {
    return skinimage::LoadBitmapFile(path, LR_CREATEDIBSECTION);
}

}  // namespace

CxSkinButton::CxSkinButton() : m_textColor(::GetSysColor(COLOR_BTNTEXT)) {}

// The tip window goes with its member; the images with theirs.
CxSkinButton::~CxSkinButton() = default;

CxSkinButton::Faces CxSkinButton::LoadSkinImages(const char* normal, const char* pressed,
                                                 const char* hover) {
    m_normalImage.Reset(LoadFaceImage(normal));
    m_pressedImage.Reset(LoadFaceImage(pressed));
    m_hoverImage.Reset(LoadFaceImage(hover));
    ScaleFaces();
    return Faces{static_cast<bool>(m_normalImage), static_cast<bool>(m_pressedImage),
                 static_cast<bool>(m_hoverImage)};
}

void CxSkinButton::SetScale(int percent) {
    if (percent == m_scale) return;
    m_scale = percent;
    ScaleFaces();
    if (m_hWnd) Invalidate(TRUE);
}

void CxSkinButton::ScaleFaces() {
    const bool scaled = m_scale != 100;
    // The login window's colour key: pure green.
    const COLORREF key = RGB(0, 255, 0);
    m_scaledNormal.Reset(scaled ? controls::ScaleKeyedBitmap(m_normalImage, m_scale, key)
                                : nullptr);
    m_scaledPressed.Reset(scaled ? controls::ScaleKeyedBitmap(m_pressedImage, m_scale, key)
                                 : nullptr);
    m_scaledHover.Reset(scaled ? controls::ScaleKeyedBitmap(m_hoverImage, m_scale, key) : nullptr);
    m_scaledFocus.Reset(scaled ? controls::ScaleKeyedBitmap(m_focusImage, m_scale, key) : nullptr);
}

HBITMAP CxSkinButton::Shown(const winlib::Bitmap& image, const winlib::Bitmap& scaled) const {
    // A face that could not be enlarged is shown as loaded rather than not at all.
    return m_scale != 100 && scaled ? scaled.Get() : image.Get();
}

void CxSkinButton::SetTipText(CString text, std::wstring wide) {
    m_tipText = text;
    m_tipTextWide = std::move(wide);
    m_tipWanted = true;
    UpdateName();
    if (!m_tip.m_hWnd) return;
    m_tip.UpdateTipText(m_tipText, this);
    if (!m_tipTextWide.empty()) m_tip.UpdateTipText(m_tipTextWide.c_str(), this);
}

void CxSkinButton::MakeTip() {
    if (m_tip.m_hWnd || !m_tipWanted || !m_hWnd) return;
    if (!m_tip.Create(this, 0)) return;
    if (m_tip.AddTool(this, m_tipText)) m_tip.Activate(TRUE);
    if (!m_tipTextWide.empty()) m_tip.UpdateTipText(m_tipTextWide.c_str(), this);
}

void CxSkinButton::SetSpareName(CString name) {
    m_spareName = name;
    UpdateName();
}

void CxSkinButton::UpdateName() {
    if (!m_hWnd) return;
    const CString& name = !m_tipText.IsEmpty() ? m_tipText : m_spareName;
    if (name.IsEmpty()) {
        SetWindowText(m_caption);
        return;
    }
    // The system's accessible object takes "&" for the mark of a mnemonic and drops it; "&&"
    // reads as one "&". No trail byte of a double-byte code page is "&".
    CString text;
    for (char c : name.str()) {
        text += c;
        if (c == '&') text += '&';
    }
    SetWindowText(text);
}

bool CxSkinButton::LoadFocusImage(const char* path) {
    m_focusImage.Reset(LoadFaceImage(path));
    ScaleFaces();
    return static_cast<bool>(m_focusImage);
}

bool CxSkinButton::IsTabPress(const MSG& msg, bool& backwards) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB) return false;
    if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
    backwards = ::GetKeyState(VK_SHIFT) < 0;
    return true;
}

bool CxSkinButton::FocusNext(HWND window, HWND from, bool backwards) {
    // Where `from` stands in the order, if it is one of the buttons; then the nearest button
    // beyond it, or round again, the first (backwards: the last) of all.
    TabPlace at{};
    bool found = false;
    int index = 0;
    for (HWND child = ::GetWindow(window, GW_CHILD); child && !found;
         child = ::GetWindow(child, GW_HWNDNEXT), ++index)
        found = child == from && ReachableButton(child, index, at);
    const auto before = [backwards](const TabPlace& a, const TabPlace& b) {
        return backwards ? b < a : a < b;
    };
    CxSkinButton* next = nullptr;
    CxSkinButton* round = nullptr;
    TabPlace nextAt{}, roundAt{};
    index = 0;
    for (HWND child = ::GetWindow(window, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT), ++index) {
        TabPlace place{};
        CxSkinButton* button = ReachableButton(child, index, place);
        if (!button) continue;
        if ((!found || before(at, place)) && (!next || before(place, nextAt))) {
            next = button;
            nextAt = place;
        }
        if (!round || before(place, roundAt)) {
            round = button;
            roundAt = place;
        }
    }
    CxSkinButton* target = next ? next : round;
    if (!target) return false;
    // As the dialog manager does on Tab: where the system hides the focus until the keyboard is
    // used, it shows from now on.
    ::SendMessageA(::GetAncestor(window, GA_ROOT), WM_CHANGEUISTATE,
                   MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    target->m_keyboardFocus = true;
    ::SetFocus(target->m_hWnd);
    target->Invalidate(FALSE);
    return true;
}

void CxSkinButton::PreSubclassWindow() {
    // The template's button type decides the behaviour; the look is always our own.
    UINT style = GetStyle() & 0xFFFF;
    if ((style & BS_AUTOCHECKBOX) == BS_AUTOCHECKBOX)
        m_buttonKind = BS_CHECKBOX;
    else if ((style & BS_AUTORADIOBUTTON) == BS_AUTORADIOBUTTON)
        m_buttonKind = BS_RADIOBUTTON;
    else
        m_buttonKind = 0;
    CButton::PreSubclassWindow();
    m_caption = GetWindowText();
    // The type is replaced, not or-ed: radio (4) or three-state (5, 6) bits combined with
    // the owner-draw value would make type 15, which the system does not draw through us.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

bool CxSkinButton::IsUnderCursor(POINT screenPoint) const {
    return ::WindowFromPoint(screenPoint) == m_hWnd;
}

bool CxSkinButton::IsPushed() const {
    return (SendMessage(BM_GETSTATE) & BST_PUSHED) != 0;
}

void CxSkinButton::PaintImage(HDC dc, const RECT& rc, HBITMAP image) const {
    // An image smaller than the button leaves the rest in the plain face, not in whatever
    // lies beyond the bitmap's edge.
    BITMAP info{};
    ::GetObjectA(image, sizeof(info), &info);
    int width = std::min<int>(Width(rc), info.bmWidth);
    int height = std::min<int>(Height(rc), std::abs(info.bmHeight));
    if (width < Width(rc)) {
        RECT right{rc.left + width, rc.top, rc.right, rc.bottom};
        FillFace(dc, right);
    }
    if (height < Height(rc)) {
        RECT bottom{rc.left, rc.top + height, rc.left + width, rc.bottom};
        FillFace(dc, bottom);
    }
    winlib::MemoryDC memory(dc);
    winlib::SelectObjectScope select(memory, image);
    ::BitBlt(dc, rc.left, rc.top, width, height, memory, 0, 0, SRCCOPY);
}

void CxSkinButton::DrawItem(LPDRAWITEMSTRUCT item) {
    const RECT& rc = item->rcItem;
    HDC dc = item->hDC;

    // While the mouse is held, the pushed look follows the cursor; a change of state
    // repaints the button in the state it should have.
    POINT cursor;
    if (m_buttonDown && ::GetCapture() == m_hWnd && ::GetCursorPos(&cursor)) {
        bool over = IsUnderCursor(cursor);
        bool pushed = IsPushed();
        if (over && !pushed) {
            SendMessage(BM_SETSTATE, TRUE);
            return;
        }
        if (!over && pushed) {
            SendMessage(BM_SETSTATE, FALSE);
            return;
        }
    }

    const CString& caption = m_caption;
    RECT text{rc.left + 2, rc.top, rc.right - 2, rc.bottom};
    ::SetBkMode(dc, TRANSPARENT);
    const bool focus = (item->itemState & ODS_FOCUS) && m_keyboardFocus;

    if (item->itemState & ODS_DISABLED) {
        FillFace(dc, rc);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        ::DrawTextA(dc, caption, -1, &text, kCaptionFormat);
        ::OffsetRect(&text, -1, -1);
        ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
        ::DrawTextA(dc, caption, -1, &text, kCaptionFormat);
        return;
    }

    if ((item->itemState & ODS_SELECTED) || m_checkState) {
        if (m_pressedImage)
            PaintImage(dc, rc, Shown(m_pressedImage, m_scaledPressed));
        else
            FillFace(dc, rc);
        ::OffsetRect(&text, 1, 1);
    } else if (!m_normalImage) {
        // Without a normal face the hover and focus faces are not used either.
        FillFace(dc, rc);
    } else if (focus && (m_focusImage || m_hoverImage)) {
        PaintImage(
            dc, rc,
            m_focusImage ? Shown(m_focusImage, m_scaledFocus) : Shown(m_hoverImage, m_scaledHover));
    } else {
        PaintImage(dc, rc,
                   m_hoverTracked && m_hoverImage ? Shown(m_hoverImage, m_scaledHover)
                                                  : Shown(m_normalImage, m_scaledNormal));
    }

    ::SetTextColor(dc, m_textColor);
    ::DrawTextA(dc, caption, -1, &text, kCaptionFormat);
    // The system leaves the rectangle out where the player has not asked for keyboard cues.
    if (focus && !(item->itemState & ODS_NOFOCUSRECT)) {
        RECT inner = rc;
        ::InflateRect(&inner, -3, -3);
        ::DrawFocusRect(dc, &inner);
    }
}

BOOL CxSkinButton::OnEraseBkgnd(HDC) {
    // DrawItem paints every pixel.
    return TRUE;
}

void CxSkinButton::RelayToTip(UINT message, UINT flags, POINT pt) {
    MakeTip();
    if (!m_tip.m_hWnd) return;
    MSG msg{};
    msg.hwnd = m_hWnd;
    msg.message = message;
    msg.wParam = flags;
    msg.lParam = MAKELPARAM(pt.x, pt.y);
    msg.time = 0;
    msg.pt = pt;
    m_tip.RelayEvent(&msg);
}

void CxSkinButton::OnLButtonDown(UINT flags, POINT pt) {
    RelayToTip(WM_LBUTTONDOWN, flags, pt);
    if (m_hoverTracked) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_CANCEL | TME_LEAVE;
        track.hwndTrack = m_hWnd;
        if (::_TrackMouseEvent(&track)) m_hoverTracked = false;
    }
    Default();
    m_buttonDown = true;
}

void CxSkinButton::OnLButtonUp(UINT flags, POINT pt) {
    if (m_buttonKind != 0) {
        POINT screen = pt;
        ClientToScreen(&screen);
        if (IsUnderCursor(screen)) ToggleCheck();
    }
    RelayToTip(WM_LBUTTONUP, flags, pt);
    m_buttonDown = false;
    Default();
}

void CxSkinButton::OnMouseMove(UINT flags, POINT pt) {
    RelayToTip(WM_MOUSEMOVE, flags, pt);
    if (m_buttonDown && ::GetCapture() == m_hWnd) {
        POINT screen = pt;
        ClientToScreen(&screen);
        bool over = IsUnderCursor(screen);
        if (over != IsPushed()) {
            SendMessage(BM_SETSTATE, over);
            Invalidate(TRUE);
        }
    } else if (!m_hoverTracked) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        track.dwHoverTime = 0;
        if (::_TrackMouseEvent(&track)) {
            m_hoverTracked = true;
            Invalidate(TRUE);
        }
    }
    Default();
}

void CxSkinButton::OnLButtonDblClk(UINT flags, POINT pt) {
    // A second quick click is one more click, not a double click.
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(pt.x, pt.y));
}

LRESULT CxSkinButton::OnKillFocus(WPARAM, LPARAM) {
    m_keyboardFocus = false;
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        m_buttonDown = false;
    }
    return Default();
}

// Enter presses the button as Space does.
LRESULT CxSkinButton::OnKeyDown(WPARAM key, LPARAM flags) {
    if (key == VK_RETURN) key = VK_SPACE;
    if (key == VK_SPACE && m_buttonKind != 0) ToggleCheck();
    return DefWindowProc(WM_KEYDOWN, key, flags);
}

LRESULT CxSkinButton::OnKeyUp(WPARAM key, LPARAM flags) {
    return DefWindowProc(WM_KEYUP, key == VK_RETURN ? VK_SPACE : key, flags);
}

LRESULT CxSkinButton::OnGetDlgCode(WPARAM, LPARAM lParam) {
    // A dialog would make Enter its own command; the button takes it.
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    const bool enter = msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN;
    return Default() | (enter ? DLGC_WANTMESSAGE : 0);
}

void CxSkinButton::ToggleCheck() {
    if (m_buttonKind == BS_CHECKBOX)
        SendMessage(BM_SETCHECK, !m_checkState);
    else if (m_buttonKind == BS_RADIOBUTTON)
        SendMessage(BM_SETCHECK, TRUE);
}

LRESULT CxSkinButton::OnMouseLeave(WPARAM, LPARAM) {
    m_hoverTracked = false;
    Invalidate(TRUE);
    return 0;
}

LRESULT CxSkinButton::OnUncheck(WPARAM, LPARAM) {
    if (m_checkState) {
        m_checkState = false;
        Invalidate(TRUE);
    }
    return 0;
}

LRESULT CxSkinButton::OnSetCheck(WPARAM check, LPARAM) {
    m_checkState = check != 0;
    if (m_buttonKind == 0) m_checkState = false;
    if (m_buttonKind == BS_RADIOBUTTON && check != 0) {
        // Every other window of the group is told, skin button or not. The walk skips
        // disabled and hidden windows, this one among them, so it may never come back here:
        // it also ends where it began, and after as many steps as the parent has children.
        HWND parent = GetParent();
        const HWND first = ::GetNextDlgGroupItem(parent, m_hWnd, FALSE);
        int steps = ChildCount(parent);
        for (HWND other = first; other && other != m_hWnd && steps-- > 0;) {
            ::PostMessageA(other, WM_SKINBUTTON_UNCHECK, 0, 0);
            other = ::GetNextDlgGroupItem(parent, other, FALSE);
            if (other == first) break;
        }
    }
    Invalidate(TRUE);
    return 0;
}

LRESULT CxSkinButton::OnGetCheck(WPARAM, LPARAM) {
    return m_checkState ? 1 : 0;
}

// clang-format off
BEGIN_MESSAGE_TABLE(CxSkinButton, CButton)
    On::EraseBkgnd(&CxSkinButton::OnEraseBkgnd),
    On::LButtonDown(&CxSkinButton::OnLButtonDown),
    On::LButtonUp(&CxSkinButton::OnLButtonUp),
    On::MouseMove(&CxSkinButton::OnMouseMove),
    On::LButtonDblClk(&CxSkinButton::OnLButtonDblClk),
    On::Message(WM_KILLFOCUS, &CxSkinButton::OnKillFocus),
    On::Message(WM_KEYDOWN, &CxSkinButton::OnKeyDown),
    On::Message(WM_KEYUP, &CxSkinButton::OnKeyUp),
    On::Message(WM_GETDLGCODE, &CxSkinButton::OnGetDlgCode),
    On::Message(WM_MOUSELEAVE, &CxSkinButton::OnMouseLeave),
    On::Message(WM_SKINBUTTON_UNCHECK, &CxSkinButton::OnUncheck),
    On::Message(BM_SETCHECK, &CxSkinButton::OnSetCheck),
    On::Message(BM_GETCHECK, &CxSkinButton::OnGetCheck),
END_MESSAGE_TABLE()
// clang-format on
