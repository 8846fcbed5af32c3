#include "frame/TranslucentDialog.h"

#include <cstring>

#include "winlib/StartupProfile.h"
#include "app/SkinImage.h"
#include "frame/ImgWnd.h"
#include "frame/portable/Premultiply.h"
#include "res/resource.h"
#include "winlib/Platform.h"

namespace {

using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF,
                                            BLENDFUNCTION*, DWORD);

// Writes the image into a bottom-up 32-bit DIB as premultiplied ARGB. GDI+ is asked for
// straight ARGB and the multiplication is done here, so the alpha channel reaches the DIB
// whatever GDI+ would do when drawing through a device context.
bool CopyPremultiplied(Gdiplus::Bitmap& image, int width, int height, void* bits) {
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data{};
    if (image.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) !=
        Gdiplus::Ok)
        return false;
    pixels::PremultiplyToBottomUp(static_cast<const std::uint8_t*>(data.Scan0), data.Stride, width,
                                  height, static_cast<std::uint32_t*>(bits));
    image.UnlockBits(&data);
    return true;
}

}  // namespace

BEGIN_MESSAGE_TABLE(CTranslucentDialog, CDialog)
    On::EraseBkgnd(&CTranslucentDialog::OnEraseBkgnd), On::Move(&CTranslucentDialog::OnMove),
        On::Size(&CTranslucentDialog::OnSize), On::Create(&CTranslucentDialog::OnCreate),
        On::LButtonDown(&CTranslucentDialog::OnLButtonDown),
        On::Message(WM_WINDOWPOSCHANGED, &CTranslucentDialog::OnWindowPosChanged),
        On::Message(WM_DPICHANGED, &CTranslucentDialog::OnDpiChanged),
END_MESSAGE_TABLE()

CTranslucentDialog::CTranslucentDialog(const wchar_t* imagePath, CImgWnd* ownerWnd,
                                       int scalePercent)
    : CDialog(IDD_FRAME, nullptr),
      m_hIcon(skinimage::LoadProgramIcon()),
      m_decode(imagePath, scalePercent),
      m_pOwnerWnd(ownerWnd),
      m_scale(scalePercent) {}

CTranslucentDialog::~CTranslucentDialog() {
    // The window uses the icon: it goes first.
    if (m_hWnd) DestroyWindow();
}

void CTranslucentDialog::TakePicture() const {
    if (m_pictureTaken) return;
    m_pictureTaken = true;
    FramePicture::Decoded decoded = m_decode.Take();
    m_pImage = std::move(decoded.image);
    m_scaled = std::move(decoded.scaled);
    // An image too large to enlarge cannot be shown at this scale: as if it had not loaded.
    if (m_scale != scale::kUnscaled && m_scaled.Empty()) m_pImage.reset();
    if (!m_pImage && m_pOwnerWnd) m_pOwnerWnd->OnBackgroundMissing();
}

Gdiplus::Bitmap* CTranslucentDialog::Image() const {
    TakePicture();
    return m_pImage.get();
}

SIZE CTranslucentDialog::ImageSize() const {
    TakePicture();
    if (!m_pImage) return SIZE{0, 0};
    if (m_scale != scale::kUnscaled) return SIZE{m_scaled.width, m_scaled.height};
    return SIZE{static_cast<LONG>(m_pImage->GetWidth()), static_cast<LONG>(m_pImage->GetHeight())};
}

void CTranslucentDialog::ScaleImage() {
    m_scaled = scale::Image();
    if (!m_pImage || m_scale == scale::kUnscaled) return;
    m_scaled = FramePicture::Enlarged(*m_pImage, m_scale);
    // An image too large to enlarge cannot be shown at this scale: as if it had not loaded.
    if (m_scaled.Empty()) DropImage();
}

void CTranslucentDialog::SetScale(int percent) {
    if (percent == m_scale) return;
    TakePicture();
    m_scale = percent;
    if (!m_pImage) return;
    ScaleImage();
    if (m_hWnd) PaintLayered();
}

int CTranslucentDialog::OnCreate(LPCREATESTRUCTA) {
    ::SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, WS_EX_LAYERED);
    if (Default() == -1) return -1;
    // Owned by this window, so it stays above it and goes with it; shown with it once the
    // picture is presented.
    if (m_pOwnerWnd && !m_pOwnerWnd->Create())
        DropImage();  // an image with nothing over it: shown as if it had not loaded
    ModifyStyle(WS_CAPTION, WS_POPUP);
    return 0;
}

void CTranslucentDialog::DropImage() {
    TakePicture();
    m_pImage.reset();
    m_scaled = scale::Image();
}

BOOL CTranslucentDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon.Get(), TRUE);
    SetIcon(m_hIcon.Get(), FALSE);
    m_blend.BlendOp = AC_SRC_OVER;
    m_blend.BlendFlags = 0;
    m_blend.SourceConstantAlpha = 255;
    m_blend.AlphaFormat = AC_SRC_ALPHA;
    PaintLayered();
    STARTUP_MARK("background presented");
    return TRUE;
}

LRESULT CTranslucentDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
    // Initialised and placed (centred) by now.
    if (message == WM_INITDIALOG && m_hWnd) ShowFrame();
    return result;
}

void CTranslucentDialog::ShowFrame() {
    // The picture first, then the page and the buttons over it, painted at once: the player
    // never sees the front window over nothing or a frame without its faces. Shown here
    // rather than when the modal loop first idles, which would wait for the browser's messages.
    ShowWindow(SW_SHOWNORMAL);
    if (m_pOwnerWnd && m_pOwnerWnd->m_hWnd) {
        m_pOwnerWnd->ShowWindow(SW_SHOWNA);
        m_pOwnerWnd->UpdateWindow();
    }
    STARTUP_MARK("frame shown");
}

void CTranslucentDialog::OnRenderRequest(void*) {
    PaintLayered();
}

void CTranslucentDialog::PaintLayered() {
    SIZE size = ImageSize();  // waits for the picture
    if (!(GetExStyle() & WS_EX_LAYERED)) ModifyStyleEx(0, WS_EX_LAYERED);

    winlib::WindowDC windowDC(m_hWnd);
    winlib::MemoryDC memoryDC(windowDC);
    RECT window = GetWindowRect();
    POINT destination{window.left, window.top};

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = size.cy;  // positive: rows bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(size.cx) * 4 * static_cast<DWORD>(size.cy);
    void* bits = nullptr;
    winlib::Bitmap dib(::CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // An image whose pixels cannot be had would present a window of its size that shows
    // nothing: it counts as missing instead.
    if (!dib || !bits || !m_pImage) {
        DropImage();
        return;
    }

    std::memset(bits, 0, info.bmiHeader.biSizeImage);  // fully transparent
    winlib::SelectObjectScope selected(memoryDC, dib);
    if (m_scale != scale::kUnscaled) {
        pixels::PremultiplyToBottomUp(reinterpret_cast<const std::uint8_t*>(m_scaled.pixels.data()),
                                      static_cast<std::ptrdiff_t>(size.cx) * 4, size.cx, size.cy,
                                      static_cast<std::uint32_t*>(bits));
    } else if (!CopyPremultiplied(*m_pImage, size.cx, size.cy, bits)) {
        DropImage();
        return;
    }

    winlib::Module user32(::LoadLibraryA("User32.DLL"));
    FARPROC found = user32 ? ::GetProcAddress(user32, "UpdateLayeredWindow") : nullptr;
    if (!found) return;
    auto update = reinterpret_cast<UpdateLayeredWindowFn>(reinterpret_cast<void*>(found));
    POINT source{0, 0};
    update(m_hWnd, windowDC, &destination, &size, memoryDC, &source, 0, &m_blend, ULW_ALPHA);
    // Wine resizes the window without WM_SIZE; on Windows WM_SIZE has passed the size on.
    if (winlib::IsWine()) FollowSize(size.cx, size.cy);
}

void CTranslucentDialog::OnMove(int x, int y) {
    Default();
    if (m_pOwnerWnd && m_pOwnerWnd->m_hWnd)
        m_pOwnerWnd->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CTranslucentDialog::OnSize(UINT, int cx, int cy) {
    Default();
    FollowSize(cx, cy);
}

void CTranslucentDialog::FollowSize(int cx, int cy) {
    if (m_pOwnerWnd && m_pOwnerWnd->m_hWnd)
        m_pOwnerWnd->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
}

void CTranslucentDialog::OnLButtonDown(UINT, POINT) {
    // The system's move loop drags the window until the button is released.
    if (m_bDragMove) SendMessage(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    Default();
}

LRESULT CTranslucentDialog::OnWindowPosChanged(WPARAM, LPARAM lParam) {
    LRESULT result = Default();  // WM_MOVE and WM_SIZE come from here
    // An owned window stays above its owner, but under Wine the owner's X window is raised
    // over it when the owner is shown or brought to the top. Wine restacks an X window only
    // when its window really moves to the top, which an owned window already at the top of
    // the order never does; a round trip through the topmost band does, without hiding it
    // (a hide waits two seconds for a window manager that a bare X display does not have).
    // On Windows the system keeps the order by itself.
    if (!winlib::IsWine()) return result;
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    bool raised = pos && (pos->flags & SWP_SHOWWINDOW || !(pos->flags & SWP_NOZORDER));
    if (raised && m_pOwnerWnd && m_pOwnerWnd->m_hWnd && m_pOwnerWnd->IsWindowVisible()) {
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        m_pOwnerWnd->SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, flags);
        m_pOwnerWnd->SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    }
    return result;
}

LRESULT CTranslucentDialog::OnDpiChanged(WPARAM wParam, LPARAM lParam) {
    // The frame's owner decides what a new DPI means for the skin; the system's suggested
    // rectangle gives the new place.
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    if (m_pOwnerWnd && suggested) m_pOwnerWnd->OnFrameDpiChanged(HIWORD(wParam), *suggested);
    return 0;
}

BOOL CTranslucentDialog::OnEraseBkgnd(HDC) {
    // The presented image is all the window shows.
    return TRUE;
}
