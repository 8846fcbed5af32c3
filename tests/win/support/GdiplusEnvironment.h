#pragma once
// GDI+ running for the whole test program, as the launcher runs it from start-up to exit.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

namespace testsupport {

class GdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

// Registered once per test program that includes this header.
inline ::testing::Environment* const g_gdiplusEnvironment =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace testsupport
