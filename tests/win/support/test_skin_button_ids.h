#pragma once
// The skin button tests' dialog (testres.rc).
#define IDD_TEST_SKIN_BUTTONS 900
#define IDC_TEST_PUSH 901
#define IDC_TEST_SMALL 902
#define IDC_TEST_RADIO_A 903
#define IDC_TEST_RADIO_B 904
#define IDC_TEST_GROUP_STATIC 905
#define IDC_TEST_CHECK 906
#define IDC_TEST_DISABLED 907
