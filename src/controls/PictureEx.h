#pragma once
// A static control that shows a picture file: an animated GIF plays on a worker thread, any
// other picture the system decoder reads (a one-frame GIF included) is shown still. Frames are
// decoded once, at load time; the worker only composes them on an off-screen canvas.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <atomic>
#include <vector>

#include "winlib/Controls.h"
#include "winlib/Handles.h"

struct GifFrame {
    IPicture* picture = nullptr;  // the frame's own one-frame GIF, decoded; owned by the control
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    unsigned delay = 0;  // hundredths of a second
    int disposal = 0;
    OLE_XSIZE_HIMETRIC hmWidth = 0;  // the picture's extent, read once at load time
    OLE_YSIZE_HIMETRIC hmHeight = 0;
};

class CPictureEx : public CStatic {
  public:
    CPictureEx();
    ~CPictureEx() override;

    // Reads the whole file and loads it; on success the control takes the picture's size.
    BOOL LoadFile(const char* path);
    // Loads `size` bytes of `block` (which stays the caller's).
    BOOL LoadFromMemory(HGLOBAL block, DWORD size);
    // Shows the picture, or starts the animation (then FALSE; a running one is left running).
    BOOL Draw();
    // Ends the animation; the frame shown stays on the canvas.
    void Stop();
    // Stops and releases everything.
    void Unload();

    // What tests and callers may observe.
    bool IsPlaying() const { return m_thread != nullptr; }
    bool IsGif() const { return m_isGif != FALSE; }
    size_t FrameCount() const { return m_frames.size(); }
    const GifFrame& Frame(size_t index) const { return m_frames[index]; }
    bool HasStillPicture() const { return m_picture != nullptr; }
    bool HasCanvas() const { return m_canvasReady != FALSE; }
    SIZE PictureSize() const { return SIZE{m_pictureWidth, m_pictureHeight}; }

    DECLARE_MESSAGE_TABLE()

  private:
    struct DcTraits {
        using Handle = HDC;
        static HDC Invalid() { return nullptr; }
        static bool IsValid(HDC h) { return h != nullptr; }
        static void Close(HDC h) { ::DeleteDC(h); }
    };
    using OwnedDC = winlib::UniqueHandle<DcTraits>;

    void OnPaint();
    void OnDestroy();

    BOOL LoadStill(HGLOBAL block);
    BOOL LoadFrames(const BYTE* data, DWORD size);
    BOOL PrepareCanvas(int width, int height);
    void ReleaseCanvas();

    static unsigned __stdcall AnimationThreadProc(void* control);
    void AnimateFrames();
    void FillBackground(const RECT& area);
    void SaveArea(const GifFrame& frame);
    void RestoreSavedArea(const GifFrame& frame);
    void Dispose(const GifFrame& frame);

    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    COLORREF m_backgroundColor = RGB(255, 255, 255);
    int m_currentFrame = 0;
    BOOL m_isGif = FALSE;
    std::atomic<bool> m_exitThread{false};
    BOOL m_canvasReady = FALSE;
    OwnedDC m_canvasDC;
    // The area under a frame that asks to be restored afterwards (disposal 3), made at load time
    // large enough for the largest such frame.
    OwnedDC m_savedAreaDC;
    winlib::Bitmap m_savedAreaBitmap;
    HGDIOBJ m_savedAreaOldBitmap = nullptr;
    bool m_areaSaved = false;
    winlib::Bitmap m_canvasBitmap;
    HGDIOBJ m_canvasOldBitmap = nullptr;
    winlib::Brush m_backgroundBrush;  // made with the canvas, for disposal and restarts
    HANDLE m_thread = nullptr;        // the animation thread; closed by Stop only
    HANDLE m_exitEvent;               // manual reset: wakes the thread from its frame wait
    IPicture* m_picture = nullptr;
    std::vector<GifFrame> m_frames;
};
