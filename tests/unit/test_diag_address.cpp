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
