#include "login/MainDlg.h"

#include "res/resource.h"

CMainDlg::CMainDlg() : CDialog(IDD_LOGIN) {}

CMainDlg::~CMainDlg() = default;
