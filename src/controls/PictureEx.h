#pragma once
// A static control that shows a picture file: an animated GIF plays on a worker thread, any
// other picture the system decoder reads (a one-frame GIF included) is shown still.
//
// An animation keeps the file's bytes and decodes each frame only while drawing it, on the
// animation thread, into a canvas in plain memory (controls/portable/GifAnimation.h): memory
// stays one file, two canvases and one saved area whatever the number of frames, and the thread
// touches no COM object. What the thread composes is copied into the shown canvas, and from
// there to the screen by WM_PAINT, under one lock held only for those two copies.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/portable/GifAnimation.h"
#include "winlib/Controls.h"
#include "winlib/Handles.h"

// Told on the animation thread after each frame has reached the shown canvas; answers the wait
// before the frame is disposed of (it is given the frame's own). For tests and measurements.
class IFrameListener {
  public:
    virtual DWORD FrameShown(size_t index, DWORD wait) = 0;

  protected:
    ~IFrameListener() = default;
};

class CPictureEx : public CStatic {
  public:
    CPictureEx();
    ~CPictureEx() override;

    // Reads the whole file (up to 64 MiB) and loads it; on success the control takes the
    // picture's size.
    BOOL LoadFile(const char* path);
    // Loads `size` bytes of `block` (which stays the caller's).
    BOOL LoadFromMemory(HGLOBAL block, DWORD size);
    // Shows the picture, or starts the animation (then FALSE; a running one is left running).
    BOOL Draw();
    // Ends the animation; the frame shown stays on the canvas.
    void Stop();
    // Stops and releases everything.
    void Unload();
    // Shows the picture at `percent` of its size (each canvas pixel enlarged when it is copied
    // to the screen; the animation itself is unchanged): the control takes that size.
    void SetScale(int percent);

    // What tests and callers may observe.
    bool IsPlaying() const { return m_thread != nullptr; }
    bool IsGif() const { return m_isGif != FALSE; }
    size_t FrameCount() const { return m_animation ? m_animation->Count() : 0; }
    bool HasStillPicture() const { return m_picture != nullptr; }
    bool HasCanvas() const { return m_canvasReady != FALSE; }
    SIZE PictureSize() const { return SIZE{m_pictureWidth, m_pictureHeight}; }
    // A pixel of the shown canvas, read under the canvas lock; CLR_INVALID outside it.
    COLORREF CanvasPixel(int x, int y) const;
    // Set while not playing; null for none. The listener must outlive the animation.
    void SetFrameListener(IFrameListener* listener) { m_listener = listener; }

    DECLARE_MESSAGE_TABLE()

  private:
    struct DcTraits {
        using Handle = HDC;
        static HDC Invalid() { return nullptr; }
        static bool IsValid(HDC h) { return h != nullptr; }
        static void Close(HDC h) { ::DeleteDC(h); }
    };
    using OwnedDC = winlib::UniqueHandle<DcTraits>;

    // One critical section, alive as long as its owner.
    class CriticalSection {
      public:
        CriticalSection() { ::InitializeCriticalSection(&m_section); }
        ~CriticalSection() { ::DeleteCriticalSection(&m_section); }
        CriticalSection(const CriticalSection&) = delete;
        CriticalSection& operator=(const CriticalSection&) = delete;
        void Enter() { ::EnterCriticalSection(&m_section); }
        void Leave() { ::LeaveCriticalSection(&m_section); }

      private:
        CRITICAL_SECTION m_section;
    };
    class Lock {
      public:
        explicit Lock(CriticalSection& section) : m_section(section) { m_section.Enter(); }
        ~Lock() { m_section.Leave(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        CriticalSection& m_section;
    };

    void OnPaint();
    void OnDestroy();

    BOOL LoadStill(HGLOBAL block, DWORD size);
    BOOL LoadAnimation(const BYTE* data, DWORD size);
    BOOL PrepareCanvas(int width, int height);
    // Canvas pixels on the screen, and the control's area that shows an area of the canvas,
    // at the scale.
    int Shown(int canvasPixels) const;
    RECT OnScreen(RECT canvasArea) const;
    void ReleaseCanvas();

    static unsigned __stdcall AnimationThreadProc(void* control);
    void AnimateFrames();
    // Copies what the animation changed into the shown canvas and asks for a repaint of it.
    void Publish();

    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    COLORREF m_backgroundColor = RGB(255, 255, 255);
    BOOL m_isGif = FALSE;
    std::atomic<bool> m_exitThread{false};
    BOOL m_canvasReady = FALSE;
    // The shown canvas: a 32-bit top-down DIB section in a memory DC.
    OwnedDC m_canvasDC;
    winlib::Bitmap m_canvasBitmap;
    HGDIOBJ m_canvasOldBitmap = nullptr;
    controls::gif::Pixel* m_canvasBits = nullptr;
    // Guards m_canvasBits between the animation thread's copy in and WM_PAINT's copy out.
    mutable CriticalSection m_canvasLock;
    // The frames and the canvas they are composed on; the animation thread's alone while it runs.
    std::unique_ptr<controls::gif::Animation> m_animation;
    HANDLE m_thread = nullptr;  // the animation thread; closed by Stop only
    HANDLE m_exitEvent;         // manual reset: wakes the thread from its frame wait
    IFrameListener* m_listener = nullptr;
    IPicture* m_picture = nullptr;  // a still picture, used on the dialog's thread only
    std::atomic<int> m_scale{100};  // read by the animation thread when it asks for a repaint
    int m_sizedForDpi = 0;          // a still picture's size is for this DPI; 0 for pixels
};
