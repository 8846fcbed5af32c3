#include "controls/PictureEx.h"

#include <process.h>

#include <algorithm>
#include <new>

#include "app/SkinImage.h"
#include "app/portable/Scale.h"
#include "controls/portable/GifBlocks.h"

namespace gif = controls::gif;

namespace {

// The still picture in a stream over `block`, decoded; null when it cannot be read.
IPicture* DecodePicture(HGLOBAL block, DWORD size) {
    IStream* stream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(block, FALSE, &stream))) return nullptr;
    IPicture* picture = nullptr;
    HRESULT hr = ::OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                  reinterpret_cast<void**>(&picture));
    stream->Release();
    if (hr == S_OK && picture) return picture;
    if (picture) picture->Release();
    return nullptr;
}

gif::Pixel ToPixel(COLORREF colour) {
    return gif::MakePixel(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The size of the only frame of a one-frame GIF is acceptable.
bool OnlyFrameAcceptable(const BYTE* data, DWORD size) {
    gif::BlockParser parser(data, size);
    gif::Frame frame;
    return parser.ReadScreen() && parser.ExtractFrame(frame) &&
           gif::SizeAcceptable(frame.width, frame.height);
}

}  // namespace

BEGIN_MESSAGE_TABLE(CPictureEx, CStatic)
    On::Paint(&CPictureEx::OnPaint), On::Destroy(&CPictureEx::OnDestroy),
END_MESSAGE_TABLE()

CPictureEx::CPictureEx() : m_exitEvent(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CPictureEx::~CPictureEx() {
    Unload();
    if (m_exitEvent) ::CloseHandle(m_exitEvent);
}

BOOL CPictureEx::LoadFile(const char* path) {
    winlib::KernelHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FALSE;
    // A larger file is refused before anything is read (or unloaded).
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file, &length) || length.QuadPart < 0 ||
        static_cast<std::uint64_t>(length.QuadPart) > gif::kMaxFileSize)
        return FALSE;
    const DWORD size = static_cast<DWORD>(length.QuadPart);

    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, size);
    if (!block) return FALSE;
    BYTE* bytes = static_cast<BYTE*>(::GlobalLock(block));
    if (!bytes) {
        ::GlobalFree(block);
        return FALSE;
    }
    DWORD total = 0;
    while (total < size) {
        DWORD read = 0;
        if (!::ReadFile(file, bytes + total, size - total, &read, nullptr) || read == 0) break;
        total += read;
    }
    ::GlobalUnlock(block);
    if (total != size) {
        ::GlobalFree(block);
        return FALSE;
    }
    file.Reset();
    BOOL result = LoadFromMemory(block, size);
    ::GlobalFree(block);
    return result;
}

BOOL CPictureEx::LoadFromMemory(HGLOBAL block, DWORD size) {
    Unload();
    if (!block) return FALSE;
    // Never read past the block, whatever size the caller gives.
    size = static_cast<DWORD>(std::min<SIZE_T>(size, ::GlobalSize(block)));
    if (size > gif::kMaxFileSize) return FALSE;
    const BYTE* data = static_cast<const BYTE*>(::GlobalLock(block));
    if (!data) return FALSE;
    if (!skinimage::Refusal(data, size).empty()) {
        ::GlobalUnlock(block);
        return FALSE;
    }

    if (!gif::HasSignature(data, size)) {
        ::GlobalUnlock(block);
        if (!LoadStill(block, size)) return FALSE;
        winlib::WindowDC dc(m_hWnd);
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        m_picture->get_Width(&hmWidth);
        m_picture->get_Height(&hmHeight);
        m_pictureWidth = ::MulDiv(hmWidth, ::GetDeviceCaps(dc, LOGPIXELSX), 2540);
        m_pictureHeight = ::MulDiv(hmHeight, ::GetDeviceCaps(dc, LOGPIXELSY), 2540);
        m_sizedForDpi = ::GetDeviceCaps(dc, LOGPIXELSY);
        if (!gif::SizeAcceptable(m_pictureWidth, m_pictureHeight)) return FALSE;
        return PrepareCanvas(m_pictureWidth, m_pictureHeight);
    }

    m_isGif = TRUE;
    BOOL loaded = FALSE;
    try {
        loaded = LoadAnimation(data, size);
    } catch (const std::bad_alloc&) {
        loaded = FALSE;  // a load from a window procedure must not throw
    }
    ::GlobalUnlock(block);
    if (!loaded) {
        Unload();
        return FALSE;
    }
    // A single frame is shown as the whole file, still.
    if (!m_animation && !LoadStill(block, size)) return FALSE;
    return PrepareCanvas(m_pictureWidth, m_pictureHeight);
}

BOOL CPictureEx::LoadStill(HGLOBAL block, DWORD size) {
    m_picture = DecodePicture(block, size);
    return m_picture != nullptr;
}

// An animated GIF becomes m_animation (the frames that can be drawn, and the file's bytes); for
// a one-frame GIF only the size of its frame is checked, and m_animation stays empty.
BOOL CPictureEx::LoadAnimation(const BYTE* data, DWORD size) {
    gif::Split split = gif::SplitFrames(data, size);
    if (split.frames == 0) return FALSE;
    m_pictureWidth = split.screen.width;
    m_pictureHeight = split.screen.height;
    if (!gif::SizeAcceptable(split.screen.width, split.screen.height)) return FALSE;
    if (split.frames == 1) return OnlyFrameAcceptable(data, size);
    // Several frames in the file but none that can be drawn is a failed load.
    if (split.drawable.empty()) return FALSE;
    // The canvas starts as PrepareCanvas fills the shown one; the file's own background colour
    // is not used.
    m_animation = std::make_unique<gif::Animation>(
        std::vector<std::uint8_t>(data, data + size), split.screen, std::move(split.drawable),
        ToPixel(::GetSysColor(COLOR_MENU)), ToPixel(::GetSysColor(COLOR_BTNFACE)));
    return TRUE;
}

BOOL CPictureEx::PrepareCanvas(int width, int height) {
    SetWindowPos(nullptr, 0, 0, Shown(width), Shown(height), SWP_NOZORDER | SWP_NOMOVE);
    winlib::WindowDC screen(m_hWnd);
    if (!screen) return FALSE;
    m_canvasDC.Reset(::CreateCompatibleDC(screen));
    if (!m_canvasDC) return FALSE;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, like the composed canvas
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_canvasBitmap.Reset(::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!m_canvasBitmap || !bits) {
        m_canvasBitmap.Reset();
        m_canvasDC.Reset();
        return FALSE;
    }
    m_canvasBits = static_cast<gif::Pixel*>(bits);
    m_canvasOldBitmap = ::SelectObject(m_canvasDC, m_canvasBitmap);

    m_backgroundColor = ::GetSysColor(COLOR_BTNFACE);
    RECT all{0, 0, width, height};
    ::FillRect(m_canvasDC, &all, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1)));
    // The animation thread writes the bits directly: nothing of ours may be pending on them.
    ::GdiFlush();
    m_canvasReady = TRUE;
    return TRUE;
}

void CPictureEx::ReleaseCanvas() {
    if (m_canvasDC && m_canvasOldBitmap) ::SelectObject(m_canvasDC, m_canvasOldBitmap);
    m_canvasDC.Reset();
    m_canvasBitmap.Reset();
    m_canvasOldBitmap = nullptr;
    m_canvasBits = nullptr;
}

BOOL CPictureEx::Draw() {
    if (!m_canvasReady) return FALSE;
    if (m_isGif && FrameCount() > 1) {
        if (m_thread) return FALSE;  // already playing: one animation per control
        uintptr_t thread = ::_beginthreadex(nullptr, 0, &CPictureEx::AnimationThreadProc, this,
                                            CREATE_SUSPENDED, nullptr);
        if (thread) {
            m_thread = reinterpret_cast<HANDLE>(thread);
            ::ResumeThread(m_thread);
        }
        return FALSE;
    }
    if (!m_picture) return FALSE;
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    m_picture->get_Width(&hmWidth);
    m_picture->get_Height(&hmHeight);
    HRESULT hr = m_picture->Render(m_canvasDC, 0, 0, m_pictureWidth, m_pictureHeight, 0, hmHeight,
                                   hmWidth, -hmHeight, nullptr);
    if (hr != S_OK) return FALSE;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return TRUE;
}

void CPictureEx::Stop() {
    m_exitThread = true;
    ::SetEvent(m_exitEvent);
    if (m_thread) {
        // The thread draws on the canvas until it sees the flag; the canvas must not go before
        // it has ended, so a slow thread is waited for to the end.
        if (::WaitForSingleObject(m_thread, 5000) == WAIT_TIMEOUT)
            ::WaitForSingleObject(m_thread, INFINITE);
        ::CloseHandle(m_thread);
        m_thread = nullptr;
    }
    ::ResetEvent(m_exitEvent);
    m_exitThread = false;
}

void CPictureEx::Unload() {
    Stop();
    if (m_picture) {
        m_picture->Release();
        m_picture = nullptr;
    }
    m_animation.reset();
    ReleaseCanvas();
    m_canvasReady = FALSE;
    m_isGif = FALSE;
    m_pictureWidth = 0;
    m_pictureHeight = 0;
    m_sizedForDpi = 0;
    m_backgroundColor = RGB(255, 255, 255);
}

void CPictureEx::SetScale(int percent) {
    if (percent == m_scale) return;
    m_scale = percent;
    if (!m_canvasReady || !m_hWnd) return;
    SetWindowPos(nullptr, 0, 0, Shown(m_pictureWidth), Shown(m_pictureHeight),
                 SWP_NOZORDER | SWP_NOMOVE);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

int CPictureEx::Shown(int canvasPixels) const {
    // A still picture sized from its physical extent at the system's DPI is, at 96 DPI, that
    // much smaller before it is enlarged; a GIF's pixels are pixels.
    return m_sizedForDpi ? scale::ApplyToSystemSize(canvasPixels, m_scale, m_sizedForDpi)
                         : scale::Apply(canvasPixels, m_scale);
}

RECT CPictureEx::OnScreen(RECT area) const {
    if (m_scale == scale::kUnscaled) return area;
    // One pixel more on each side: a canvas pixel's edge can fall inside a screen pixel.
    return RECT{Shown(area.left) - 1, Shown(area.top) - 1, Shown(area.right) + 1,
                Shown(area.bottom) + 1};
}

COLORREF CPictureEx::CanvasPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_pictureWidth || y >= m_pictureHeight) return CLR_INVALID;
    ::GdiFlush();
    Lock lock(m_canvasLock);
    if (!m_canvasBits) return CLR_INVALID;
    const gif::Pixel pixel = m_canvasBits[static_cast<size_t>(y) * m_pictureWidth + x];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

unsigned __stdcall CPictureEx::AnimationThreadProc(void* control) {
    static_cast<CPictureEx*>(control)->AnimateFrames();
    return 0;  // the handle is Stop's to close
}

void CPictureEx::AnimateFrames() {
    gif::Animation& animation = *m_animation;
    // The frame left on the canvas when an earlier run was stopped.
    animation.Resume();
    while (!m_exitThread) {
        // A frame whose data breaks shows what decoded and keeps its delay and disposal.
        animation.DrawCurrent();
        Publish();
        DWORD wait = gif::FrameWaitMs(animation.CurrentFrame().delay);
        if (m_listener) wait = m_listener->FrameShown(animation.Current(), wait);
        if (m_exitThread) break;
        ::WaitForSingleObject(m_exitEvent, wait);
        if (m_exitThread) break;  // the frame stays; the next run disposes of it
        animation.Advance();
    }
}

void CPictureEx::Publish() {
    gif::Canvas& canvas = m_animation->Picture();
    const gif::Area changed = canvas.TakeChanged();
    if (changed.Empty()) return;
    const int width = canvas.Width();
    {
        Lock lock(m_canvasLock);
        for (int y = changed.top; y < changed.bottom; ++y) {
            const size_t row = static_cast<size_t>(y) * width;
            std::copy(canvas.Pixels() + row + changed.left, canvas.Pixels() + row + changed.right,
                      m_canvasBits + row + changed.left);
        }
    }
    RECT area = OnScreen(RECT{changed.left, changed.top, changed.right, changed.bottom});
    ::InvalidateRect(m_hWnd, &area, FALSE);
}

void CPictureEx::OnPaint() {
    winlib::PaintDC paint(m_hWnd);
    if (!m_canvasDC) return;
    Lock lock(m_canvasLock);
    const int percent = m_scale;
    if (percent == scale::kUnscaled) {
        ::BitBlt(paint, 0, 0, m_pictureWidth, m_pictureHeight, m_canvasDC, 0, 0, SRCCOPY);
    } else {
        // Whole canvas pixels, as a small animation is drawn: sharp at every factor.
        ::SetStretchBltMode(paint, COLORONCOLOR);
        ::StretchBlt(paint, 0, 0, Shown(m_pictureWidth), Shown(m_pictureHeight), m_canvasDC, 0, 0,
                     m_pictureWidth, m_pictureHeight, SRCCOPY);
    }
    // The copy must be done before the animation thread may write again.
    ::GdiFlush();
}

void CPictureEx::OnDestroy() {
    Stop();
    Default();
}
