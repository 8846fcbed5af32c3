#pragma once
#include "frame/ImgWnd.h"

// The login window: the front window of the image-shaped login frame.
class CMainDlg : public CImgWnd {
  public:
    CMainDlg();
    ~CMainDlg() override;
};
