#pragma once
// The picture tests' dialog: one animated picture control on the test template.
#include "controls/PictureEx.h"
#include "test_label_ids.h"
#include "winlib/Dialog.h"

class PictureDialog : public CDialog {
  public:
    PictureDialog() : CDialog(IDD_TEST_PICTURE) {}
    CPictureEx picture;

  protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_TEST_PICTURE, picture); }
};
