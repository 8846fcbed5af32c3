#pragma once
// The lower window of an image-shaped frame: shows one image with per-pixel alpha, runs the
// frame's modal loop, carries the taskbar button and drags the frame. Its front window is
// created during its own creation and follows every move and size change.
#include <windows.h>
#include <gdiplus.h>

#include <memory>

#include "frame/RenderListener.h"
#include "winlib/Dialog.h"
#include "winlib/Handles.h"

class CImgWnd;

class CTranslucentDialog : public CDialog, public IRenderListener {
  public:
    // Loads the icon "data\main.ico" and the image at once; GDI+ must be running.
    // `imagePath` may be null: the window then shows nothing.
    CTranslucentDialog(const wchar_t* imagePath, CImgWnd* ownerWnd);
    ~CTranslucentDialog() override;

    BOOL OnInitDialog() override;

    void OnRenderRequest(void* context) override;

    // Presents the image: the window becomes exactly as large as the image.
    void PaintLayered();

    // Width and height of the loaded image; 0 by 0 when it did not load or could not be
    // shown (its pixels unreadable, or no front window to go over it).
    SIZE ImageSize() const;
    // The loaded image, or null; for tests.
    Gdiplus::Bitmap* Image() const { return m_pImage.get(); }

    DECLARE_MESSAGE_TABLE()

  protected:
    int OnCreate(LPCREATESTRUCTA create);
    BOOL OnEraseBkgnd(HDC dc);
    void OnMove(int x, int y);
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, POINT pt);
    LRESULT OnWindowPosChanged(WPARAM wParam, LPARAM lParam);
    // Gives the front window the size (cx, cy).
    void FollowSize(int cx, int cy);
    // From now on the window behaves as if its image had not loaded.
    void DropImage();

    winlib::Icon m_hIcon;
    std::unique_ptr<Gdiplus::Bitmap> m_pImage;
    BLENDFUNCTION m_blend{};
    bool m_bDragMove = true;
    CImgWnd* m_pOwnerWnd;  // the front window object; not owned
};
