#pragma once
// The browser tests' dialog (testres.rc): placeholders for the login window's
// and the game window's browser, and one for any other id.
#define IDD_TEST_BROWSER 940
#define IDC_TEST_BROWSER_OTHER 941
