#pragma once
// Dialog templates and their controls.
#define IDD_GAME 100
#define IDD_LOGIN 129

#define IDC_LOGIN_CLOSE 1000
#define IDC_LOGIN_BROWSER 1001
#define IDC_LOGIN_MINIMIZE 1002
