#include <gtest/gtest.h>

#include <string>

#include "diag/portable/Address.h"

namespace {

bool GbkLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

TEST(DiagAddress, KeepsSchemeHostAndPathOnly) {
    const struct {
        const char* address;
        const char* logged;
    } cases[] = {
        // Query, fragment, user information and path parameters go.
        {"http://example.com/login.html?user=a&token=k#top", "http://example.com/login.html"},
        {"https://user:pw@host:8080/a/b?x#y", "https://host:8080/a/b"},
        {"http://a@b@host/", "http://host/"},
        {"http://host/path;jsessionid=abc/more", "http://host/path"},
        {"http://host", "http://host"},
        {"http://host?x", "http://host"},
        {"http://host#x", "http://host"},
        {"http://host/p@x", "http://host/p@x"},
        {"http://[::1]:8080/p?q", "http://[::1]:8080/p"},
        {"HTTP://Host/Path", "HTTP://Host/Path"},
        // Backslashes as the browser reports them.
        {"http://host\\web\\main#frag|http://host/", "http://host\\web\\main"},
        {"http://u:pw@host\\web\\main", "http://host\\web\\main"},
        {"http:\\\\u:pw@host\\p?q", "http:\\\\host\\p"},
        {"res://ieframe.dll/navcancl.htm#http://x/?q", "res://ieframe.dll/navcancl.htm"},
        // Files: paths stay whole, ';' included.
        {"C:\\games\\pages\\login.html", "C:\\games\\pages\\login.html"},
        {"C:\\games\\a;b.html?x", "C:\\games\\a;b.html"},
        {"file:///C:/x.html?q#f", "file:///C:/x.html"},
        {"file://server/share/a;b.html", "file://server/share/a;b.html"},
        {"file:C:/x.html", "file:C:/x.html"},
        {"\\\\server\\share\\x.html", "\\\\server\\share\\x.html"},
        {"//u:pw@host/p", "//host/p"},
        // Schemes without a host keep only the scheme, except about: and file:.
        {"about:blank", "about:blank"},
        {"javascript:alert(document.cookie)", "javascript:"},
        {"mailto:someone@example.com", "mailto:"},
        {"data:text/html,<b>x</b>", "data:"},
        {"user:pw@host/p", "user:"},
        {"u:pw@host/p", "host/p"},  // one letter is a drive, not a scheme
        // Odd input.
        {"", ""},
        {"?q", ""},
        {"#f", ""},
        {"   \x01http://u:pw@h/p", "http://h/p"},
        {"ht\ttp://u:pw@h/p\r\n", "http://h/p"},
        {"http://", "http://"},
        {"http:", "http:"},
        {":", ":"},
        {"1http://u:pw@h/", "1http://h/"},
        {"C:\\x\\\\u:pw@h\\y", "C:\\x\\\\h\\y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.logged, diag::ReduceAddress(c.address)) << c.address;
        EXPECT_EQ(c.logged, diag::ReduceAddress(c.address, GbkLeadByte)) << c.address;
    }
}

TEST(DiagAddress, DoubleByteHostsAreReadCharacterByCharacter) {
    // 0x5C '\' is the second byte of a GBK character, not a separator: the user information
    // before the '@' is still in the host part.
    EXPECT_EQ("http://host/", diag::ReduceAddress("http://\x81\x5C:pw@host/", GbkLeadByte));
    // A stray lead byte does not hide the separator after it from the '@' rule.
    EXPECT_EQ("http://host/", diag::ReduceAddress("http://u\x81/pw@host/", GbkLeadByte));
    // An '@' byte always ends user information, even as a second byte: less host, no password.
    EXPECT_EQ("http://host/p", diag::ReduceAddress("http://\x81\x40host/p?x", GbkLeadByte));
    // Nor does a lead byte hide a '?' or '#'.
    EXPECT_EQ("http://h/p\x81", diag::ReduceAddress("http://h/p\x81?token", GbkLeadByte));
    EXPECT_EQ("http://h/p\x81", diag::ReduceAddress("http://h/p\x81#token", GbkLeadByte));
    EXPECT_EQ("C:\\\xD6\x5C\\x.html", diag::ReduceAddress("C:\\\xD6\x5C\\x.html#f", GbkLeadByte));
}

TEST(DiagAddress, LongAddressesAreCutOnACharacter) {
    std::string path = "http://host/";
    while (path.size() < 2000) path += "\xD6\xD0";  // "中" in GBK
    const std::string logged = diag::ReduceAddress(path, GbkLeadByte);
    ASSERT_GT(logged.size(), 3u);
    EXPECT_EQ("...", logged.substr(logged.size() - 3));
    const std::string kept = logged.substr(0, logged.size() - 3);
    EXPECT_LE(kept.size(), diag::kMaxAddress);
    EXPECT_EQ(0u, (kept.size() - std::string("http://host/").size()) % 2)
        << "a character was split";
}

// Each as a path segment: ordinary names stay, whatever looks like a secret goes.
TEST(DiagAddress, PathSegmentsThatLookLikeSecretsAreHidden) {
    const char* words[] = {
        "login.html",
        "launcher",
        "v2",
        "index.php",
        "2024",
        "12345",
        "windows10",
        "release2024",
        "x86_64",
        "i686",
        "jquery-3.6.0.min.js",
        "1080p",
        "i18n",
        "utf-8",
        "my-game_launcher-v2",
        "Program%20Files%20(x86)",
        "%E4%B8%AD%E6%96%87",
        "\xD6\xD0\xCE\xC4",
        "authentication",
        "deadbeef",
        "2024-01-15",
        "IMG_1234.png",
        "abcdef1",
        "xyz1uvw",
        "abcdefghijklmno",
        "ab1-cd2-ef3-gh4",
        "%LOCALAPPDATA%",
        "%PROGRAMFILES(X86)%",
        "C++",
        "v1.2.3",
        "h264",
        "",
    };
    for (const char* word : words) {
        const std::string address = std::string("http://h/a/") + word + "/b";
        EXPECT_EQ(address, diag::ReduceAddress(address)) << word;
        EXPECT_EQ(address, diag::ReduceAddress(address, GbkLeadByte)) << word;
        EXPECT_FALSE(diag::LooksLikeSecret(word)) << word;
    }
    const char* secrets[] = {
        "PATHTOKEN9f8e7d",
        "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
        "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c",
        "5f4dcc3b5aa765d61d8327deb882cf99",      // a 32-hex session id
        "123e4567-e89b-12d3-a456-426614174000",  // UUIDs
        "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}",
        "deadbeef-dead-beef-dead-beefdeadbeef",
        "123456",
        "12345678901",  // account numbers
        "abcdef12",
        "xyz1uvw2",  // the shortest hex and mixed runs
        "abcdefghijklmnop",
        "QWxhZGRpbjpvcGVu",  // long runs without digits
        "aZ3-_x9Kq-LmN0_pQr7s",
        "ab1-cd2-ef3-gh45",                               // base64url, however cut
        "abc%2Bdef%2F9x8y7z%3D%3D",                       // percent-encoded base64
        "%50%41%54%48%54%4F%4B%45%4E%39%66%38%65%37%64",  // "PATHTOKEN9f8e7d" escaped
        "%9A%F3%12%7B",
        "%E4%B8",
        "a%0Ab",  // binary and control escapes
        "session-5f4dcc3b5aa765d61d8327deb882cf99",
        "user_12345678",
    };
    for (const char* secret : secrets) {
        const std::string address = std::string("http://h/a/") + secret + "/b";
        EXPECT_EQ("http://h/a/*/b", diag::ReduceAddress(address)) << secret;
        EXPECT_EQ("http://h/a/*/b", diag::ReduceAddress(address, GbkLeadByte)) << secret;
        EXPECT_TRUE(diag::LooksLikeSecret(secret)) << secret;
    }
}

TEST(DiagAddress, HiddenSegmentsKeepAShortExtensionAndTheHost) {
    const struct {
        const char* address;
        const char* logged;
    } cases[] = {
        {"https://sso.example.com/sso/PATHTOKEN9f8e7d/login.html",
         "https://sso.example.com/sso/*/login.html"},
        {"http://h/static/app.3f2a9b8c.js", "http://h/static/*.js"},
        {"http://h/session-5f4dcc3b5aa765d61d8327deb882cf99.html?x", "http://h/*.html"},
        {"http://h/5f4dcc3b5aa765d61d8327deb882cf99.verylong", "http://h/*"},
        {"http://h/5f4dcc3b5aa765d61d8327deb882cf99.", "http://h/*"},
        {"http://h/.5f4dcc3b5aa765d61d8327deb882cf99", "http://h/*"},
        {"http://h/5f4dcc3b5aa765d61d8327deb882cf99.h%74ml", "http://h/*"},
        {"http://h/12345678/", "http://h/*/"},
        {"https://a1b2c3d4e5f6a7b8.cloudfront.net/login.html",
         "https://a1b2c3d4e5f6a7b8.cloudfront.net/login.html"},
        {"https://u:5f4dcc3b5aa765d61d8327deb882cf99@h/", "https://h/"},
        {"http://host\\web\\PATHTOKEN9f8e7d\\main", "http://host\\web\\*\\main"},
        {"http://h/p;jsessionid=5f4dcc3b5aa765d61d8327deb882cf99", "http://h/p"},
        {"file:///C:/Temp/5f4dcc3b5aa765d61d8327deb882cf99/x.html", "file:///C:/Temp/*/x.html"},
        {"C:\\Temp\\{3F2504E0-4F89-11D3-9A0C-0305E82C3301}\\page.html", "C:\\Temp\\*\\page.html"},
        {"\\\\server\\12345678\\x", "\\\\server\\*\\x"},
        {"C:\\12345678\\\\u:pw@h\\12345678", "C:\\*\\\\h\\*"},
        {"about:5f4dcc3b5aa765d61d8327deb882cf99", "about:*"},
        {"u:pw@host/12345678", "host/*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.logged, diag::ReduceAddress(c.address)) << c.address;
        EXPECT_EQ(c.logged, diag::ReduceAddress(c.address, GbkLeadByte)) << c.address;
    }
}

TEST(DiagAddress, DoubleByteSegmentsAreReadCharacterByCharacter) {
    // 0x5C '\' as a second byte does not end a segment: the secret after it is in the same
    // segment as the character, and the whole segment goes.
    EXPECT_EQ("http://h/*/x", diag::ReduceAddress("http://h/\x81\x5C"
                                                  "12345678/x",
                                                  GbkLeadByte));
    // A second byte that is a letter belongs to its character, not to the run after it.
    EXPECT_EQ(
        "http://h/\x81"
        "A1b2c3d4/x",
        diag::ReduceAddress("http://h/\x81"
                            "A1b2c3d4/x",
                            GbkLeadByte));
    EXPECT_EQ("http://h/*/x", diag::ReduceAddress("http://h/\x81"
                                                  "A1b2c3d4/x"));
}

TEST(DiagAddress, APlantedSecretNeverSurvives) {
    const std::string secret = "S3CR3T-T0KEN";
    const std::string forms[] = {
        "http://h/login.html?token=" + secret,
        "http://h/login.html?a=1#" + secret,
        "http://h/login.html#a?" + secret,
        "http://" + secret + ":x@h/",
        "http://u:" + secret + "@h/",
        "http://u:" + secret + "@h\\web\\main",
        "http://h/p;sid=" + secret,
        "http://h/web/main#" + secret + "|http://h/web/",
        "C:\\pages\\login.html?" + secret,
        "file:///C:/pages/login.html#" + secret,
        "javascript:'" + secret + "'",
        "mailto:" + secret + "@h",
        "\t http://u:" + secret + "@h/",
        "//u:" + secret + "@h/p",
        "x:" + secret + "@h/p",
        "http://h?" + secret + "/path",
        "about:blank#" + secret,
    };
    for (const std::string& form : forms) {
        EXPECT_EQ(std::string::npos, diag::ReduceAddress(form).find(secret)) << form;
        EXPECT_EQ(std::string::npos, diag::ReduceAddress(form, GbkLeadByte).find(secret)) << form;
    }
}

}  // namespace
