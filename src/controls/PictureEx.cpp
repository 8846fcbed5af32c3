#include "controls/PictureEx.h"

#include <process.h>

#include <algorithm>

#include "controls/portable/GifBlocks.h"

namespace gif = controls::gif;

namespace {

// The still picture or frame in a stream over `block`, decoded; null when it cannot be read.
IPicture* DecodePicture(HGLOBAL block, DWORD size, BOOL streamOwnsBlock) {
    IStream* stream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(block, streamOwnsBlock, &stream))) return nullptr;
    IPicture* picture = nullptr;
    HRESULT hr = ::OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                  reinterpret_cast<void**>(&picture));
    stream->Release();
    if (hr == S_OK && picture) return picture;
    if (picture) picture->Release();
    return nullptr;
}

// Pixels a decoded frame may hold: the decoder may compose it on the whole logical screen.
std::int64_t DecodedArea(const gif::LogicalScreen& screen, const gif::Frame& frame) {
    return std::max(static_cast<std::int64_t>(screen.width) * screen.height,
                    static_cast<std::int64_t>(frame.width) * frame.height);
}

}  // namespace

BEGIN_MESSAGE_TABLE(CPictureEx, CStatic)
On::Paint(&CPictureEx::OnPaint), On::Destroy(&CPictureEx::OnDestroy),
    END_MESSAGE_TABLE()

        CPictureEx::CPictureEx()
    : m_exitEvent(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CPictureEx::~CPictureEx() {
    Unload();
    if (m_exitEvent) ::CloseHandle(m_exitEvent);
}

BOOL CPictureEx::LoadFile(const char* path) {
    winlib::KernelHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FALSE;
    DWORD high = 0;
    DWORD size = ::GetFileSize(file, &high);
    if (high != 0 || size == INVALID_FILE_SIZE) return FALSE;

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
    const BYTE* data = static_cast<const BYTE*>(::GlobalLock(block));
    if (!data) return FALSE;

    if (!gif::HasSignature(data, size)) {
        ::GlobalUnlock(block);
        IPicture* picture = DecodePicture(block, size, FALSE);
        if (!picture) return FALSE;
        m_picture = picture;
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        m_picture->get_Width(&hmWidth);
        m_picture->get_Height(&hmHeight);
        {
            winlib::WindowDC dc(m_hWnd);
            m_pictureWidth = ::MulDiv(hmWidth, ::GetDeviceCaps(dc, LOGPIXELSX), 2540);
            m_pictureHeight = ::MulDiv(hmHeight, ::GetDeviceCaps(dc, LOGPIXELSY), 2540);
        }
        if (!gif::SizeAcceptable(m_pictureWidth, m_pictureHeight)) return FALSE;
        return PrepareCanvas(m_pictureWidth, m_pictureHeight);
    }

    m_isGif = TRUE;
    BOOL loaded = LoadFrames(data, size);
    ::GlobalUnlock(block);
    if (!loaded) return FALSE;
    if (m_frames.empty()) {
        // A single frame is shown as the whole file, still.
        m_picture = DecodePicture(block, size, FALSE);
        if (!m_picture) return FALSE;
    }
    return PrepareCanvas(m_pictureWidth, m_pictureHeight);
}

// Splits an animated GIF into frames and decodes each. A one-frame GIF is decoded whole by the
// caller: here only the size of its frame is checked, and m_frames stays empty.
BOOL CPictureEx::LoadFrames(const BYTE* data, DWORD size) {
    gif::BlockParser parser(data, size);
    if (!parser.ReadScreen()) return FALSE;
    const gif::LogicalScreen& screen = parser.Screen();
    m_pictureWidth = screen.width;
    m_pictureHeight = screen.height;
    if (!gif::SizeAcceptable(screen.width, screen.height)) return FALSE;

    const size_t count = parser.CountFrames(gif::kMaxFrames);
    if (count == 0) return FALSE;
    parser.Rewind();
    gif::Frame frame;
    if (count == 1)
        return parser.ExtractFrame(frame) && gif::SizeAcceptable(frame.width, frame.height);

    std::int64_t decodedArea = 0;
    for (size_t index = 0; index < count && parser.ExtractFrame(frame); ++index) {
        if (!gif::SizeAcceptable(frame.width, frame.height)) continue;
        decodedArea += DecodedArea(screen, frame);
        if (decodedArea > gif::kMaxTotalArea) break;

        const size_t streamSize = parser.FrameStreamSize(frame);
        HGLOBAL memory = ::GlobalAlloc(GMEM_FIXED, streamSize);
        if (!memory) continue;
        parser.WriteFrameStream(frame, static_cast<BYTE*>(memory));
        // The stream frees the memory when it goes, decoded or not.
        IPicture* picture = DecodePicture(memory, static_cast<DWORD>(streamSize), TRUE);
        if (!picture) continue;

        GifFrame decoded;
        decoded.picture = picture;
        decoded.width = frame.width;
        decoded.height = frame.height;
        decoded.left = frame.left;
        decoded.top = frame.top;
        decoded.delay = frame.delay;
        decoded.disposal = frame.disposal;
        picture->get_Width(&decoded.hmWidth);
        picture->get_Height(&decoded.hmHeight);
        m_frames.push_back(decoded);
    }
    // Several frames in the file but none decoded is a failed load.
    return !m_frames.empty();
}

BOOL CPictureEx::PrepareCanvas(int width, int height) {
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    winlib::WindowDC screen(m_hWnd);
    if (!screen) return FALSE;
    m_canvasDC.Reset(::CreateCompatibleDC(screen));
    if (!m_canvasDC) return FALSE;
    m_canvasBitmap.Reset(::CreateCompatibleBitmap(screen, width, height));
    if (!m_canvasBitmap) {
        m_canvasDC.Reset();
        return FALSE;
    }
    m_canvasOldBitmap = ::SelectObject(m_canvasDC, m_canvasBitmap);

    // The file's own background colour is not used.
    m_backgroundColor = ::GetSysColor(COLOR_BTNFACE);
    m_backgroundBrush.Reset(::CreateSolidBrush(m_backgroundColor));
    RECT all{0, 0, width, height};
    ::FillRect(m_canvasDC, &all, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1)));

    // Room for the area under a frame that is to be restored after it; the part of a frame
    // outside the canvas needs none.
    bool restores = std::any_of(m_frames.begin(), m_frames.end(),
                                [](const GifFrame& f) { return f.disposal == 3; });
    if (restores) {
        m_savedAreaDC.Reset(::CreateCompatibleDC(screen));
        if (m_savedAreaDC) m_savedAreaBitmap.Reset(::CreateCompatibleBitmap(screen, width, height));
        if (m_savedAreaBitmap)
            m_savedAreaOldBitmap = ::SelectObject(m_savedAreaDC, m_savedAreaBitmap);
        else
            m_savedAreaDC.Reset();
    }
    m_canvasReady = TRUE;
    return TRUE;
}

void CPictureEx::ReleaseCanvas() {
    if (m_savedAreaDC && m_savedAreaOldBitmap) ::SelectObject(m_savedAreaDC, m_savedAreaOldBitmap);
    m_savedAreaDC.Reset();
    m_savedAreaBitmap.Reset();
    m_savedAreaOldBitmap = nullptr;
    m_areaSaved = false;
    if (m_canvasDC && m_canvasOldBitmap) ::SelectObject(m_canvasDC, m_canvasOldBitmap);
    m_canvasDC.Reset();
    m_canvasBitmap.Reset();
    m_canvasOldBitmap = nullptr;
    m_backgroundBrush.Reset();
}

BOOL CPictureEx::Draw() {
    if (!m_canvasReady) return FALSE;
    if (m_isGif && m_frames.size() > 1) {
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
    for (GifFrame& frame : m_frames) {
        if (frame.picture) frame.picture->Release();
    }
    m_frames.clear();
    ReleaseCanvas();
    m_canvasReady = FALSE;
    m_isGif = FALSE;
    m_currentFrame = 0;
    m_pictureWidth = 0;
    m_pictureHeight = 0;
    m_backgroundColor = RGB(255, 255, 255);
}

unsigned __stdcall CPictureEx::AnimationThreadProc(void* control) {
    static_cast<CPictureEx*>(control)->AnimateFrames();
    return 0;  // the handle is Stop's to close
}

void CPictureEx::FillBackground(const RECT& area) {
    if (m_backgroundBrush) ::FillRect(m_canvasDC, &area, m_backgroundBrush);
}

void CPictureEx::SaveArea(const GifFrame& frame) {
    if (!m_savedAreaDC) return;
    m_areaSaved = ::BitBlt(m_savedAreaDC, 0, 0, frame.width, frame.height, m_canvasDC, frame.left,
                           frame.top, SRCCOPY) != FALSE;
}

void CPictureEx::RestoreSavedArea(const GifFrame& frame) {
    if (!m_areaSaved) return;
    ::BitBlt(m_canvasDC, frame.left, frame.top, frame.width, frame.height, m_savedAreaDC, 0, 0,
             SRCCOPY);
    m_areaSaved = false;
}

void CPictureEx::Dispose(const GifFrame& frame) {
    if (frame.disposal == 2) {
        RECT area{frame.left, frame.top, frame.left + frame.width, frame.top + frame.height};
        FillBackground(area);
    } else if (frame.disposal == 3) {
        RestoreSavedArea(frame);
    }
}

void CPictureEx::AnimateFrames() {
    const int count = static_cast<int>(m_frames.size());
    if (count == 0) return;
    if (m_currentFrame >= count) m_currentFrame = 0;
    // The frame left on the canvas when an earlier run was stopped.
    Dispose(m_frames[m_currentFrame]);

    while (!m_exitThread) {
        const GifFrame& frame = m_frames[m_currentFrame];
        if (frame.picture) {
            if (frame.disposal == 3) SaveArea(frame);
            HRESULT hr =
                frame.picture->Render(m_canvasDC, frame.left, frame.top, frame.width, frame.height,
                                      0, frame.hmHeight, frame.hmWidth, -frame.hmHeight, nullptr);
            if (hr == S_OK) ::InvalidateRect(m_hWnd, nullptr, FALSE);
            if (m_exitThread) break;
            ::WaitForSingleObject(m_exitEvent, gif::FrameWaitMs(frame.delay));
            if (m_exitThread) break;  // the frame stays; the next run disposes of it
            Dispose(frame);
        }
        if (++m_currentFrame >= count) {
            m_currentFrame = 0;
            FillBackground(RECT{0, 0, m_pictureWidth, m_pictureHeight});
        }
    }
}

void CPictureEx::OnPaint() {
    winlib::PaintDC paint(m_hWnd);
    if (m_canvasDC)
        ::BitBlt(paint, 0, 0, m_pictureWidth, m_pictureHeight, m_canvasDC, 0, 0, SRCCOPY);
}

void CPictureEx::OnDestroy() {
    Stop();
    Default();
}
