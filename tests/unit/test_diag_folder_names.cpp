#include <gtest/gtest.h>

#include <string>

#include "diag/portable/FolderNames.h"

namespace {

diag::PlayerFolders Bob() {
    diag::PlayerFolders player;
    player.folders = {
        {"%LOCALAPPDATA%", "C:\\Users\\Bob\\AppData\\Local"},
        {"%APPDATA%", "C:\\Users\\Bob\\AppData\\Roaming\\"},
        {"%TEMP%", "C:\\Users\\Bob\\AppData\\Local\\Temp"},
        {"%USERPROFILE%", "C:\\Users\\Bob"},
        {"%USERPROFILE%", "C:\\Users\\BOBSMI~1"},
        {"%PROGRAMFILES%", "C:\\Program Files"},
        {"%PROGRAMFILES(X86)%", "C:\\Program Files (x86)"},
    };
    player.accountNames = {"Bob", "BOBSMI~1"};
    return player;
}

TEST(DiagFolderNames, KnownFoldersByNameAndTheAccountMasked) {
    const struct {
        const char* path;
        const char* logged;
    } cases[] = {
        {"C:\\Users\\Bob", "%USERPROFILE%"},
        {"C:\\Users\\Bob\\", "%USERPROFILE%\\"},
        {"C:\\Users\\Bob\\Desktop\\Game", "%USERPROFILE%\\Desktop\\Game"},
        {"C:\\Users\\BOBSMI~1\\Desktop", "%USERPROFILE%\\Desktop"},
        // Case does not matter; the longest folder wins; a folder ends at a separator.
        {"c:\\users\\bob\\appdata\\local\\Game", "%LOCALAPPDATA%\\Game"},
        {"C:\\Users\\Bob\\AppData\\Local\\Temp\\7zO1234\\x", "%TEMP%\\7zO1234\\x"},
        {"C:\\Users\\Bob\\AppData\\Roaming\\Game", "%APPDATA%\\Game"},
        {"C:\\Users\\Bob\\AppData\\LocalLow\\Game", "%USERPROFILE%\\AppData\\LocalLow\\Game"},
        {"C:\\Program Files (x86)\\Game\\client.exe", "%PROGRAMFILES(X86)%\\Game\\client.exe"},
        {"C:\\Program Files\\Game", "%PROGRAMFILES%\\Game"},
        {"C:/Users/Bob/Desktop", "%USERPROFILE%/Desktop"},
        {"\\\\?\\C:\\Users\\Bob\\x", "\\\\?\\%USERPROFILE%\\x"},
        // The account's name wherever it stands as a word, and only there.
        {"D:\\Users\\Bob\\Games", "D:\\Users\\%USERNAME%\\Games"},
        {"C:\\Games\\bob", "C:\\Games\\%USERNAME%"},
        {"D:\\bob's games\\x", "D:\\%USERNAME%'s games\\x"},
        {"D:\\Games\\bob.old", "D:\\Games\\%USERNAME%.old"},
        {"\\\\server\\home\\bob\\Games", "\\\\server\\home\\%USERNAME%\\Games"},
        {"xC:\\Users\\Bob", "xC:\\Users\\%USERNAME%"},
        {"C:\\Users\\Bobby\\Game", "C:\\Users\\Bobby\\Game"},
        {"D:\\Games\\bob2", "D:\\Games\\bob2"},
        {"D:\\Games\\2bob", "D:\\Games\\2bob"},
        {"D:\\Games\\bob\xC3\xA9", "D:\\Games\\bob\xC3\xA9"},
        {"D:\\%42ob", "D:\\%42ob"},  // escapes mean nothing in a path
        {"Z:\\work\\build", "Z:\\work\\build"},
        {"", ""},
    };
    const diag::PlayerFolders bob = Bob();
    for (const auto& c : cases) EXPECT_EQ(c.logged, diag::MaskFolders(c.path, bob)) << c.path;
}

TEST(DiagFolderNames, NamesBeyondAsciiIgnoreCaseToo) {
    diag::PlayerFolders player;
    player.folders = {{"%USERPROFILE%", "C:\\Users\\J\xC3\xB6rg"}};
    player.accountNames = {"J\xC3\xB6rg", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD",  // Jörg, Иван
                           "\xE5\xBC\xA0\xE4\xB8\x89"};                        // 张三
    const struct {
        const char* path;
        const char* logged;
    } cases[] = {
        {"c:\\users\\J\xC3\x96RG\\Games", "%USERPROFILE%\\Games"},
        {"D:\\j\xC3\xB6rg\\x", "D:\\%USERNAME%\\x"},
        {"D:\\\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD\\x", "D:\\%USERNAME%\\x"},  // иван
        // A name in a script without spaces between words is hidden wherever it appears.
        {"C:\\Games\\\xE5\xBC\xA0\xE4\xB8\x89\xE7\x9A\x84", "C:\\Games\\%USERNAME%\xE7\x9A\x84"},
        {"D:\\J\xC3\xB6rgen", "D:\\J\xC3\xB6rgen"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.logged, diag::MaskFolders(c.path, player)) << c.path;
}

TEST(DiagFolderNames, WhatWouldHideTooMuchIsNeverUsed) {
    diag::PlayerFolders player;
    player.folders = {{"%X%", "C:\\"},
                      {"%Y%", "\\"},
                      {"%Z%", ""},
                      {"%W%", "C:"},
                      {"%PROGRAMFILES(X86)%", "C:\\PF"},
                      {"%PROGRAMFILES%", "C:\\PF\\"}};
    player.accountNames = {"", "-", "..."};
    EXPECT_EQ("C:\\Games\\a-b...c", diag::MaskFolders("C:\\Games\\a-b...c", player));
    EXPECT_EQ("%PROGRAMFILES(X86)%\\x", diag::MaskFolders("C:\\PF\\x", player));
    // A mark is never read again, whatever the account is called.
    player = Bob();
    player.accountNames.push_back("USERPROFILE");
    player.accountNames.push_back("Local");
    EXPECT_EQ("%USERPROFILE%\\AppData\\LocalLow",
              diag::MaskFolders("C:\\Users\\Bob\\AppData\\LocalLow", player));
    EXPECT_EQ("D:\\%USERNAME%\\%USERNAME%", diag::MaskFolders("D:\\userprofile\\local", player));
}

TEST(DiagFolderNames, LocalAddressesAreMaskedWithTheirEscapesRead) {
    diag::PlayerFolders player = Bob();
    player.folders.push_back({"%USERPROFILE%", "C:\\Users\\bob smith"});
    player.accountNames.push_back("bob smith");
    player.accountNames.push_back("J\xC3\xB6rg");
    const struct {
        const char* address;
        const char* logged;
    } cases[] = {
        {"file:///C:/Users/Bob/AppData/Local/Game/pages/login.html",
         "file:///%LOCALAPPDATA%/Game/pages/login.html"},
        {"file:///C:/Users/bob%20smith/x.html", "file:///%USERPROFILE%/x.html"},
        {"file:///C:%2FUsers%2FBob/x.html", "file:///%USERPROFILE%/x.html"},
        {"FILE:C:/Users/Bob/x", "FILE:%USERPROFILE%/x"},
        {"file:///D:/%42ob/x", "file:///D:/%USERNAME%/x"},
        {"file:///D:/J%C3%B6rg/x", "file:///D:/%USERNAME%/x"},
        {"file://server/home/bob/x", "file://server/home/%USERNAME%/x"},
        {"C:\\Users\\Bob\\x.html", "%USERPROFILE%\\x.html"},
        {"\\\\server\\bob\\x.html", "\\\\server\\%USERNAME%\\x.html"},
        // Addresses of the web are the server's business.
        {"http://bob.example/bob/C:/Users/Bob/x", "http://bob.example/bob/C:/Users/Bob/x"},
        {"res://ieframe.dll/bob", "res://ieframe.dll/bob"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.logged, diag::MaskLocalAddress(c.address, player)) << c.address;
    EXPECT_TRUE(diag::NamesLocalFile("C:\\x"));
    EXPECT_TRUE(diag::NamesLocalFile("File:///x"));
    EXPECT_FALSE(diag::NamesLocalFile("https://h/"));
}

}  // namespace
