/*
 * Attaching to the window records its style, font and text, then switches the control to owner
 * drawing, so from then on DrawItem produces the picture. Setters and message handlers only change
 * the recorded state and invalidate; the next paint reads it. DrawItem lays down the background in
 * an off-screen DC, then DrawLabelText breaks the text into lines and draws them one by one. State
 * set before a window exists is kept, and the setters test m_hWnd before touching the window.
 */
#include "controls/Label.h"

#include <mbstring.h>

#include <string_view>
#include <vector>

#include "app/SkinImage.h"
#include "app/portable/Scale.h"
#include "controls/MemDC.h"
#include "controls/portable/LabelLayout.h"
#include "winlib/Dpi.h"
#include "winlib/Text.h"

namespace {

// DrawText flags for the static styles the label keeps from its template.
UINT FormatFromStyle(DWORD style) {
    // Zero already means left-aligned, top-aligned text, so a style without these bits needs no
    // flag.
    UINT format = 0;
    if (style & SS_RIGHT) format |= DT_RIGHT;
    if (style & SS_CENTER) format |= DT_CENTER;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    if (style & SS_ELLIPSISMASK) format |= DT_WORD_ELLIPSIS;
    if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
    if (style & SS_PATHELLIPSIS) format |= DT_PATH_ELLIPSIS;
    return format;
}

LOGFONTA Describe(HFONT font) {
    LOGFONTA logFont;
    ::ZeroMemory(&logFont, sizeof logFont);
    ::GetObjectA(font, sizeof logFont, &logFont);
    return logFont;
}

// The font at `percent`: the dialog's font was made for the system's DPI, so it is brought to
// 96 DPI before it is enlarged. At 100 it is the font as described.
HFONT CreateScaledFont(LOGFONTA logFont, int percent) {
    if (percent != scale::kUnscaled) {
        const int dpi = winlib::SystemDpi();
        logFont.lfHeight = scale::ApplyToSystemSize(logFont.lfHeight, percent, dpi);
        logFont.lfWidth = scale::ApplyToSystemSize(logFont.lfWidth, percent, dpi);
    }
    return ::CreateFontIndirectA(&logFont);
}

}  // namespace

BEGIN_MESSAGE_TABLE(CxStatic, CStatic)
    On::EraseBkgnd(&CxStatic::OnEraseBkgnd), On::Message(WM_SETTEXT, &CxStatic::OnSetText),
        On::Message(WM_SETFONT, &CxStatic::OnSetFont), On::Size(&CxStatic::OnSize),
        On::DropFiles(&CxStatic::OnDropFiles),
END_MESSAGE_TABLE()

CxStatic::CxStatic()
    : m_textColor(::GetSysColor(COLOR_WINDOWTEXT)),
      m_backColor(::GetSysColor(COLOR_BTNFACE)),
      m_backBrush(::CreateSolidBrush(m_backColor)) {}

// The brush, the dropped bitmap and the font go with their members.
CxStatic::~CxStatic() = default;

void CxStatic::SetLabelText(const char* text) {
    m_text = text ? text : "";
    if (!m_hWnd) return;
    if (m_transparent) {
        // The old text lies on the parent's pixels: repaint those first (one pixel wider on
        // each side), then the label draws over them.
        RECT rc = GetClientRect();
        ClientToScreen(&rc);
        ::InflateRect(&rc, 1, 1);
        // The rectangle goes through screen coordinates because the parent's client origin differs
        // from the label's.
        HWND parent = GetParent();
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
        ::InvalidateRect(parent, &rc, TRUE);
        ::UpdateWindow(parent);
        // A parent that clips its children does not pass its invalidation on to the label.
        Invalidate(FALSE);
        // Painting at once, after the parent has finished, keeps the new text on top of the fresh
        // parent pixels.
        UpdateWindow();
    } else {
        Invalidate(TRUE);
    }
}

void CxStatic::SetLabelTextColor(COLORREF color) {
    m_textColor = color;
    if (m_hWnd) Invalidate(TRUE);
}

void CxStatic::MakeLabelTransparent() {
    m_transparent = TRUE;
    if (!m_hWnd) return;
    ModifyStyleEx(0, WS_EX_TRANSPARENT);
    Invalidate(TRUE);
}

void CxStatic::SetScale(int percent) {
    if (percent == m_scale) return;
    m_scale = percent;
    if (!m_hWnd) return;  // subclassing makes the font at this scale
    // Always computed from the unscaled m_logFont, so scales do not multiply: 150 followed by 200
    // gives 200 percent, not 300.
    m_font.Reset(CreateScaledFont(m_logFont, m_scale));
    Invalidate(TRUE);
}

void CxStatic::LoadBackgroundBitmap(const char* path) {
    HBITMAP image = skinimage::LoadBitmapFile(path, 0);
    if (!image) return;
    m_bitmapBackground = TRUE;
    m_backgroundBitmap.Reset(image);
    // This only queues a repaint; the bitmap's dimensions are filled in below before DrawItem can
    // run and stretch by them.
    if (m_hWnd) Invalidate(TRUE);
    ::ZeroMemory(&m_backgroundBitmapInfo, sizeof m_backgroundBitmapInfo);
    ::GetObjectA(m_backgroundBitmap, sizeof m_backgroundBitmapInfo, &m_backgroundBitmapInfo);
}

void CxStatic::PreSubclassWindow() {
    // Must be read before the next line: alignment such as SS_CENTER lives in the type bits that
    // SS_OWNERDRAW replaces, and DrawLabelText still needs it.
    m_styleAtSubclass = GetStyle();
    ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);

    HFONT font = GetFont();
    if (!font) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    if (!font) font = static_cast<HFONT>(::GetStockObject(ANSI_VAR_FONT));
    m_logFont = Describe(font);
    m_font.Reset(CreateScaledFont(m_logFont, m_scale));

    // The window's own text replaces whatever m_text held before attaching.
    m_text = GetWindowText();
    ::DragAcceptFiles(m_hWnd, TRUE);
    Invalidate(TRUE);
}

void CxStatic::DrawItem(LPDRAWITEMSTRUCT item) {
    HDC target = item->hDC;
    RECT rc = item->rcItem;
    ::SetBkColor(target, m_backColor);
    // The constructor fills an opaque picture with the target's background colour, hence
    // SetBkColor first. The finished picture reaches the target when `dc` is destroyed at the end
    // of this method.
    XCMemDC dc(target, &rc, m_transparent);

    // With neither a bitmap nor a solid fill, the pixels copied from the target serve as the
    // background.
    if (m_bitmapBackground)
        DrawBackgroundBitmap(dc);
    else if (!m_transparent)
        ::FillRect(dc, &rc, m_backBrush);

    // The old font and colour are put back at the end, since `dc` may be the caller's own DC when
    // no memory DC could be made, and a font still selected into a DC cannot be deleted.
    HGDIOBJ oldFont = m_font ? ::SelectObject(dc, m_font) : nullptr;
    COLORREF oldColor = ::SetTextColor(dc, m_textColor);
    DrawLabelText(dc, rc, m_text);
    ::SetTextColor(dc, oldColor);
    if (oldFont) ::SelectObject(dc, oldFont);
}

void CxStatic::DrawBackgroundBitmap(HDC dc) {
    if (!m_backgroundBitmap) return;
    m_transparent = FALSE;  // a bitmap background ends transparent mode for good
    winlib::MemoryDC source(dc);
    if (!source) return;
    // Declared after `source`, so it is destroyed first, while the DC still exists.
    winlib::SelectObjectScope select(source, m_backgroundBitmap);
    RECT client = GetClientRect();
    ::StretchBlt(dc, client.left, client.top, client.right - client.left,
                 client.bottom - client.top, source, 0, 0, m_backgroundBitmapInfo.bmWidth,
                 m_backgroundBitmapInfo.bmHeight, SRCCOPY);
}

void CxStatic::DrawLabelText(HDC dc, RECT rc, const CString& text) {
    UINT format = FormatFromStyle(m_styleAtSubclass);
    const std::string_view bytes(text.GetString(), static_cast<size_t>(text.GetLength()));
    if (!bytes.empty() && controls::ContainsSingleByteChar(bytes, '\t', winlib::IsAnsiLeadByte))
        format |= DT_EXPANDTABS;

    const int bottom = rc.bottom;
    // Widths come from the font selected in `dc`, so DrawItem has to select the label's font
    // before calling here.
    auto measure = [dc](const char* p, size_t length) {
        SIZE size{};
        ::GetTextExtentPoint32A(dc, p, static_cast<int>(length), &size);
        return static_cast<int>(size.cx);
    };
    const std::vector<std::string_view> lines =
        controls::BreakLabelLines(bytes, rc.right - rc.left, measure, winlib::IsAnsiLeadByte);

    TEXTMETRICA metrics{};
    ::GetTextMetricsA(dc, &metrics);
    const int lineHeight = metrics.tmHeight;
    rc.top = controls::LabelFirstLineTop(rc.top, rc.bottom, lines.size(), lineHeight,
                                         (m_styleAtSubclass & SS_CENTERIMAGE) != 0);
    for (size_t j = 0; j < lines.size(); ++j) {
        // Each line starts one text height lower but keeps the label's bottom edge: with a first
        // top of 10 and a height of 13, the third line starts at 36. The length is passed because
        // a view need not end in a null.
        RECT line{rc.left, rc.top + static_cast<int>(j) * lineHeight, rc.right, bottom};
        ::DrawTextA(dc, lines[j].data(), static_cast<int>(lines[j].size()), &line, format);
    }
}

BOOL CxStatic::OnEraseBkgnd(HDC) {
    return TRUE;  // DrawItem paints every pixel
}

LRESULT CxStatic::OnSetText(WPARAM, LPARAM) {
    // The default handler stores the new text first; only then does GetWindowText return it. This
    // also replaces text given through SetLabelText.
    LRESULT result = Default();
    m_text = GetWindowText();
    return result;
}

LRESULT CxStatic::OnSetFont(WPARAM wParam, LPARAM) {
    LRESULT result = Default();
    // A null font leaves the current one in use.
    if (wParam) {
        m_logFont = Describe(reinterpret_cast<HFONT>(wParam));
        m_font.Reset(CreateScaledFont(m_logFont, m_scale));
    }
    Invalidate(TRUE);
    return result;
}

void CxStatic::OnSize(UINT, int, int) {
    Default();
    // Line breaks and vertical placement depend on the size, so the whole label is redrawn, not
    // just the newly exposed strip.
    Invalidate(TRUE);
}

void CxStatic::OnDropFiles(HDROP drop) {
    // The index 0xFFFFFFFF asks for the number of files; a drop of several is ignored.
    if (::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        char name[MAX_PATH] = {};
        ::DragQueryFileA(drop, 0, name, sizeof name);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
        // The last dot decides, in any letter case: "a.b.BMP" is accepted, "a.bmp.txt" is not.
        const unsigned char* extension = ::_mbsrchr(bytes, '.');
        if (extension && ::_mbsicmp(extension, reinterpret_cast<const unsigned char*>(".bmp")) == 0)
            LoadBackgroundBitmap(name);
    }
    ::DragFinish(drop);
}
