#pragma once
// The lower window of an image-shaped frame: shows one image with per-pixel alpha, runs the
// frame's modal loop, carries the taskbar button and drags the frame. Its front window is
// created during its own creation and follows every move and size change.
#include <windows.h>
#include <gdiplus.h>

#include <memory>

#include "app/portable/Resample.h"
#include "app/portable/Scale.h"
#include "frame/FramePicture.h"
#include "frame/RenderListener.h"
#include "winlib/Dialog.h"
#include "winlib/Handles.h"

class CImgWnd;

class CTranslucentDialog : public CDialog, public IRenderListener {
  public:
    // Loads the icon "data\main.ico" and starts decoding the image (FramePicture); GDI+ must
    // be running. `imagePath` may be null: the window then shows nothing. Above 100 %, the
    // image is enlarged to `scalePercent` with it, once, and shown at that size. Whatever asks
    // for the image waits for the decoding.
    CTranslucentDialog(const wchar_t* imagePath, CImgWnd* ownerWnd,
                       int scalePercent = scale::kUnscaled);
    ~CTranslucentDialog() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnRenderRequest(void* context) override;

    // Presents the image: the window becomes exactly as large as the image.
    void PaintLayered();

    // Width and height of the image as shown, at the scale; 0 by 0 when it did not load or
    // could not be shown (its pixels unreadable, or no front window to go over it).
    SIZE ImageSize() const;
    // Shows the image at another scale, enlarged again from the file's own pixels, and
    // presents it if the window exists.
    void SetScale(int percent);
    int Scale() const { return m_scale; }
    // The program's icon, which the frame's windows share.
    HICON Icon() const { return m_hIcon.Get(); }
    // The loaded image, or null; for tests.
    Gdiplus::Bitmap* Image() const;

    DECLARE_MESSAGE_TABLE()

  protected:
    int OnCreate(LPCREATESTRUCTA create);
    BOOL OnEraseBkgnd(HDC dc);
    void OnMove(int x, int y);
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, POINT pt);
    LRESULT OnWindowPosChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);
    // Gives the front window the size (cx, cy).
    void FollowSize(int cx, int cy);
    // From now on the window behaves as if its image had not loaded.
    void DropImage();
    // Enlarges the image to m_scale into m_scaled; drops the image when that cannot be done.
    void ScaleImage();
    // Shows this window with its presented picture, then the front window over it.
    void ShowFrame();
    // Takes the decoded picture, waiting for it the first time.
    void TakePicture() const;

    winlib::Icon m_hIcon;
    // The picture arrives from its decoding when first needed: the members it fills are set
    // by that first (logically const) look.
    mutable FramePicture m_decode;
    mutable bool m_pictureTaken = false;
    mutable std::unique_ptr<Gdiplus::Bitmap> m_pImage;
    BLENDFUNCTION m_blend{};
    bool m_bDragMove = true;
    CImgWnd* m_pOwnerWnd;  // the front window object; not owned
    int m_scale;
    mutable scale::Image m_scaled;  // the image at m_scale, above 100 % only
};
