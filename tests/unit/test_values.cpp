#include <climits>

#include <gtest/gtest.h>

#include "app/portable/Values.h"

namespace {

struct IntCase {
    const char* text;
    int expected;
};

TEST(ToInt, FollowsAtoiRulesAndSaturates) {
    const IntCase cases[] = {
        {"", 0},
        {"42", 42},
        {"  \t\n17", 17},
        {"+8", 8},
        {"-35", -35},
        {"12px", 12},
        {"px12", 0},
        {"- 5", 0},
        {"--5", 0},
        {"3.9", 3},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
        {" 0x10", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(values::ToInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ImagePath, JoinsTheDataFolder) {
    EXPECT_EQ(values::ImagePath("btn.bmp"), "data\\btn.bmp");
    // An absent key names the bare folder, which loads no image.
    EXPECT_EQ(values::ImagePath(""), "data\\");
}

// Code page 936 style: bytes 0x81..0xFE lead a two-byte character.
bool Gbk(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool SingleByte(unsigned char) { return false; }

TEST(FindLastSeparator, SkipsTrailBytesEqualToBackslash) {
    // "\x95\x5c" is one double-byte character whose trail byte is the backslash code.
    const std::string path = "C:\\Games\\\x95\x5c\\app.exe";
    EXPECT_EQ(values::FindLastSeparator(path, Gbk), 11);
    const std::string folderEndsInTrail = "C:\\\x95\x5c\\app.exe";
    EXPECT_EQ(values::FindLastSeparator(folderEndsInTrail, Gbk), 5);
    // Read as single bytes the trail byte would wrongly count.
    EXPECT_EQ(values::FindLastSeparator("C:\\\x95\x5c", SingleByte), 4);
    EXPECT_EQ(values::FindLastSeparator("C:\\\x95\x5c", Gbk), 2);
    EXPECT_EQ(values::FindLastSeparator("app.exe", Gbk), -1);
    // A lead byte at the very end has no trail byte to swallow.
    EXPECT_EQ(values::FindLastSeparator("a\\\x95", Gbk), 1);
}

TEST(LoginBackgroundPath, UsesTheProgramFolder) {
    EXPECT_EQ(values::LoginBackgroundPath("C:\\Games\\Client\\app.exe", "bg.png", Gbk),
              "C:\\Games\\Client\\data\\bg.png");
    EXPECT_EQ(values::LoginBackgroundPath("C:\\\x95\x5c\\app.exe", "bg.png", Gbk),
              "C:\\\x95\x5c\\data\\bg.png");
    EXPECT_EQ(values::LoginBackgroundPath("app.exe", "bg.png", Gbk), "");
}

// The wide program path keeps every folder name whole, whatever the code page could write.
TEST(LoginBackgroundPath, FromTheWideProgramPath) {
    struct Case {
        std::wstring module, file, expected;
    } cases[] = {
        {L"C:\\Games\\Client\\app.exe", L"bg.png", L"C:\\Games\\Client\\data\\bg.png"},
        {L"C:\\\x10E5\x10D0\\\x4E2D\x0416\\app.exe", L"bg.png",
         L"C:\\\x10E5\x10D0\\\x4E2D\x0416\\data\\bg.png"},
        {L"C:\\\x8868\\app.exe", L"\x80CC.png", L"C:\\\x8868\\data\\\x80CC.png"},
        {L"C:\\app.exe", L"", L"C:\\data\\"},
        {L"app.exe", L"bg.png", L""},
        {L"", L"bg.png", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(values::LoginBackgroundPath(c.module, c.file), c.expected);
}

}  // namespace
