#pragma once
// The frame's background picture, decoded on a thread of its own. Decoding a skin's picture is
// a fifth of the launcher's start-up and needs no window, so it runs while the main thread makes
// the windows; the frame takes the result before it first presents or measures anything.
#include <windows.h>
#include <gdiplus.h>

#include <memory>

#include "app/portable/Resample.h"
#include "winlib/Handles.h"

class FramePicture {
  public:
    struct Decoded {
        std::unique_ptr<Gdiplus::Bitmap> image;  // null when the file gave no picture
        scale::Image scaled;  // the picture enlarged, when the scale asked for it and it could be
    };

    // Starts decoding `path` (null: no picture) and, above 100 %, enlarging it to
    // `scalePercent`; GDI+ must be running. Where no thread can be had, decodes here.
    FramePicture(const wchar_t* path, int scalePercent);
    // Waits for the thread: it uses GDI+ and the path.
    ~FramePicture();
    FramePicture(const FramePicture&) = delete;
    FramePicture& operator=(const FramePicture&) = delete;

    // Waits for the decoding and hands over its result; later calls give an empty one.
    Decoded Take();

    // The image's straight-alpha pixels, enlarged to `percent`; empty when that cannot be done.
    static scale::Image Enlarged(Gdiplus::Bitmap& image, int percent);

    // Tests only: each decoding waits this long before it starts, so that a test can see
    // what the frame does while its picture is not ready.
    static void SetDelayForTests(DWORD ms);

  private:
    static unsigned __stdcall Work(void* self);
    void Decode();

    std::wstring m_path;
    bool m_hasPath;
    int m_scale;
    Decoded m_result;
    winlib::KernelHandle m_thread;
};
