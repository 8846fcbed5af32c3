#pragma once
#include "winlib/Dialog.h"

// The login window.
class CMainDlg : public CDialog {
  public:
    CMainDlg();
    ~CMainDlg() override;
};
