#pragma once
// Templates and controls of the label and picture tests.
#define IDD_TEST_LABELS 9601
#define IDC_TEST_LABEL 9602
#define IDC_TEST_LABEL_CENTERED 9603
#define IDC_TEST_LABEL_RIGHT 9604
#define IDD_TEST_PICTURE 9611
#define IDC_TEST_PICTURE 9612
