#include "browser/portable/TrustedHosts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using trust::Navigation;

std::string Describe(const trust::HostList& list) {
    std::string out = list.set ? "set" : "unset";
    if (list.files) out += " file:";
    for (const trust::HostPattern& p : list.hosts) {
        out += " ";
        if (p.subdomains) out += "*.";
        out += p.host;
        if (p.port) out += ":" + std::to_string(p.port);
    }
    return out;
}

std::string Bad(const std::vector<trust::BadEntry>& bad) {
    std::string out;
    for (const trust::BadEntry& b : bad) out += "[" + b.entry + "]";
    return out;
}

TEST(TrustedHostsList, ReadsEntriesAndLeavesOutWhatIsNotWellFormed) {
    const struct {
        const char* text;
        const char* list;  // what the launcher keeps
        const char* bad;   // entries it ignores
    } cases[] = {
        {"", "unset", ""},
        {" \t\r\n", "unset", ""},
        {",;, ;", "unset", ""},  // empty entries only: the key is as good as empty
        {"example.com", "set example.com", ""},
        {"Example.COM", "set example.com", ""},
        {"example.com.", "set example.com", ""},
        {"a.example.com,b.example.com;c.example.com d.example.com\te.example.com\nf",
         "set a.example.com b.example.com c.example.com d.example.com e.example.com f", ""},
        {",,example.com;;", "set example.com", ""},
        {"*.example.com", "set *.example.com", ""},
        {"*.Example.com.", "set *.example.com", ""},
        {"127.0.0.1:8765", "set 127.0.0.1:8765", ""},
        {"example.com:08765", "set example.com:8765", ""},
        {"[::1]", "set [::1]", ""},
        {"[::1]:8765 [FE80::1]", "set [::1]:8765 [fe80::1]", ""},
        {"file:", "set file:", ""},
        {"FILE: example.com", "set file: example.com", ""},
        {"localhost", "set localhost", ""},
        // Not well-formed: the key counts as set, and the entry trusts nothing.
        {"*.", "set", "[*.]"},
        {"*", "set", "[*]"},
        {"*.*.example.com", "set", "[*.*.example.com]"},
        {"*.com *.CN. *.example.com", "set *.example.com", "[*.com][*.CN.]"},
        {"http://example.com", "set", "[http://example.com]"},
        {"example.com/game", "set", "[example.com/game]"},
        {"example.com\\game", "set", "[example.com\\game]"},
        {"user@example.com", "set", "[user@example.com]"},
        {"example.com:", "set", "[example.com:]"},
        {"example.com:0", "set", "[example.com:0]"},
        {"example.com:65536", "set", "[example.com:65536]"},
        {"example.com:http", "set", "[example.com:http]"},
        {"example..com", "set", "[example..com]"},
        {".example.com", "set", "[.example.com]"},
        {"exa%6dple.com", "set", "[exa%6dple.com]"},
        {"::1", "set", "[::1]"},
        {"[::1", "set", "[[::1]"},
        {"[::1]8765", "set", "[[::1]8765]"},
        {"[fe80::1%25eth0]", "set", "[[fe80::1%25eth0]]"},
        {"*.127.0.0.1", "set", "[*.127.0.0.1]"},
        {"*.[::1]", "set", "[*.[::1]]"},
        {"127.1", "set", "[127.1]"},
        {"127.000.000.001", "set", "[127.000.000.001]"},
        {"256.0.0.1", "set", "[256.0.0.1]"},
        {"example.123", "set", "[example.123]"},
        {"file:///C:/", "set", "[file:///C:/]"},
        {"\xd6\xd0\xce\xc4.com", "set", "[\xd6\xd0\xce\xc4.com]"},
        {"bad.example.com/x good.example.com", "set good.example.com", "[bad.example.com/x]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<trust::BadEntry> bad;
        const trust::HostList list = trust::ParseHostList(c.text, &bad);
        EXPECT_EQ(c.list, Describe(list));
        EXPECT_EQ(c.bad, Bad(bad));
        for (const trust::BadEntry& b : bad) EXPECT_FALSE(b.why.empty()) << b.entry;
    }
}

TEST(TrustedHostsMatch, AddressesAgainstTheList) {
    const struct {
        const char* list;
        const char* url;
        bool trusted;
    } cases[] = {
        {"example.com", "http://example.com/", true},
        {"example.com", "https://example.com/login.html?x=1#top", true},
        {"example.com", "http://example.com", true},
        {"example.com", "http://example.com?x", true},
        {"example.com", "http://example.com#x", true},
        {"example.com", "HTTP://EXAMPLE.COM/", true},
        {"EXAMPLE.com", "http://example.COM/", true},
        {"example.com", "http://example.com:8080/", true},  // no port in the entry: any port
        {"example.com", "http://www.example.com/", false},
        {"example.com", "http://example.com.evil.test/", false},
        {"example.com", "http://evilexample.com/", false},
        {"example.com", "http://example.co/", false},
        // Trailing dots: one names the same host, two are no host.
        {"example.com", "http://example.com./", true},
        {"example.com.", "http://example.com/", true},
        {"example.com", "http://example.com../", false},
        // User information hides the real host.
        {"example.com", "http://example.com@evil.test/", false},
        {"example.com", "http://user:pass@example.com/", false},
        {"example.com", "http://example.com:80@evil.test/", false},
        {"evil.test", "http://example.com@evil.test/", false},
        {"example.com", "http://evil.test/@example.com", false},
        {"example.com", "http://evil.test?@example.com", false},
        {"example.com", "http://evil.test#@example.com", false},
        // Backslashes, as the control reports what a page wrote.
        {"example.com", "http://example.com\\@evil.test/", false},
        {"example.com", "http://evil.test\\@example.com/", false},
        {"example.com", "http://example.com\\x", false},
        {"example.com", "http://example.com/web\\main/start.html#abc", true},
        {"example.com", "http:\\\\example.com\\", false},
        // Forms that name the host in other ways are not read.
        {"example.com", "http:example.com/", false},
        {"example.com", "http:/example.com/", false},
        {"example.com", "http:///example.com/", false},
        {"example.com", "http://exa%6Dple.com/", false},
        {"example.com", "http://exa\tmple.com/", false},
        {"example.com", " http://example.com/", false},
        {"example.com", "http://example.com :80/", false},
        {"example.com", "ftp://example.com/", false},
        {"example.com", "ws://example.com/", false},
        // Sub-domains.
        {"*.example.com", "http://www.example.com/", true},
        {"*.example.com", "http://a.b.example.com/", true},
        {"*.example.com", "http://example.com/", false},
        {"*.example.com", "http://wwwexample.com/", false},
        {"*.example.com", "http://www.example.com.evil.test/", false},
        {"*.example.com", "http://.example.com/", false},
        {"*.example.com example.com", "http://example.com/", true},
        {"*.", "http://example.com/", false},
        // "*." before a public suffix trusts nobody's sites: its entry trusts nothing.
        {"*.com", "http://example.com/", false},
        {"*.cn example.com", "http://example.com/", true},
        // Ports.
        {"127.0.0.1:8765", "http://127.0.0.1:8765/login.html", true},
        {"127.0.0.1:8765", "http://127.0.0.1:8766/login.html", false},
        {"127.0.0.1:8765", "http://127.0.0.1/login.html", false},
        {"example.com:80", "http://example.com/", true},
        {"example.com:443", "https://example.com/", true},
        {"example.com:80", "https://example.com/", false},
        {"example.com:8080", "http://example.com:08080/", true},
        {"example.com", "http://example.com:/", false},
        {"example.com", "http://example.com:99999/", false},
        {"example.com", "http://example.com:0/", false},
        {"example.com", "http://example.com:8o/", false},
        // IP literals: only the dotted form, and IPv6 in brackets as written.
        {"127.0.0.1", "http://127.0.0.1/", true},
        {"127.0.0.1", "http://127.1/", false},
        {"127.0.0.1", "http://2130706433/", false},
        {"127.0.0.1", "http://0x7f.0.0.1/", false},
        {"127.0.0.1", "http://127.000.000.001/", false},
        {"127.0.0.1", "http://0177.0.0.1/", false},
        {"[::1]", "http://[::1]/", true},
        {"[::1]", "http://[::1]:8765/", true},
        {"[::1]:8765", "http://[::1]:8765/x", true},
        {"[::1]:8765", "http://[::1]/x", false},
        // IPv6 is compared as the browser reads it: one address in all its written forms.
        {"[::1]", "http://[0:0::1]/", true},
        {"[::1]", "http://[0:0:0:0:0:0:0:1]/", true},
        {"[0:0::1]", "http://[::1]/", true},
        {"[::7f00:1]", "http://[::127.0.0.1]/", true},
        {"[::1]", "http://[0::0::1]/", false},
        {"[::1]", "http://[::1.2.3.]/", false},
        // A host that ends in a number is an IPv4 address: only the dotted form is read.
        {"foo.0x4", "http://foo.0x4/", false},
        {"255.255.255.255", "http://0xffffffff/", false},
        {"[fe80::1]", "http://[FE80::1]/", true},
        {"[::1]", "http://[::1/", false},
        {"[::1]", "http://[::1]x/", false},
        {"[::1]", "http://::1/", false},
        // Pages opened from files, as Windows and as Wine report them.
        {"file:", "file:///C:/game/login.html", true},
        {"file:", "file:///c:/game/login.html", true},
        {"file:", "file://localhost/C:/game/login.html", true},
        {"file:", "file://C:/game/login.html", true},
        {"file:", "file:///C|/game/login.html", true},
        {"file:", "FILE:///C:/x.html", true},
        {"file:", "C:\\x.html", true},
        {"file:", "C:/x.html", true},
        {"file:", "c:\\game\\web\\main.html", true},
        {"file:", "\\\\server\\share\\x.html", false},
        {"file:", "//server/share/x.html", false},
        {"file:", "file://server/share/x.html", false},
        {"file:", "file:////server/share/x.html", false},
        {"file:", "file:///server/x.html", false},
        {"file:", "http://example.com/", false},
        {"example.com", "file:///C:/x.html", false},
        {"example.com", "C:\\x.html", false},
        // Other schemes are never trusted.
        {"example.com", "about:blank", false},
        {"example.com", "javascript:alert(1)", false},
        {"example.com", "res://ieframe.dll/navcancl.htm", false},
        {"example.com", "mk:@MSITStore:C:\\x.chm::/a.htm", false},
        {"example.com", "", false},
        {"", "http://example.com/", false},  // nothing listed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " | " + c.url);
        const trust::HostList list = trust::ParseHostList(c.list);
        EXPECT_EQ(c.trusted, trust::Matches(list, c.url));
        EXPECT_EQ(c.trusted || !list.set, trust::Allows(list, c.url));
    }
}

TEST(TrustedHostsNavigation, UntrustedWebAddressesGoToTheShellOthersStop) {
    const trust::HostList none = trust::ParseHostList("");
    const trust::HostList list = trust::ParseHostList("example.com file:");
    const struct {
        const char* url;
        Navigation withList;
    } cases[] = {
        {"http://example.com/", Navigation::Allow},
        {"C:\\pages\\login.html", Navigation::Allow},
        {"http://evil.test/", Navigation::OpenInShell},
        {"HTTPS://evil.test/pay?x=1", Navigation::OpenInShell},
        {"http://example.com@evil.test/", Navigation::OpenInShell},
        {"http://example.com\\@evil.test/", Navigation::OpenInShell},
        {"http:evil.test", Navigation::Cancel},
        {"http:\\\\evil.test\\", Navigation::Cancel},
        {"ftp://evil.test/", Navigation::Cancel},
        {"\\\\server\\share\\x.html", Navigation::Cancel},
        {"file://server/share/x.html", Navigation::Cancel},
        {"res://ieframe.dll/dnserror.htm", Navigation::Cancel},
        {"C:\\Windows\\system32\\calc.exe", Navigation::Allow},  // "file:" is listed
        {"javascript:void(0)", Navigation::Allow},
        {"JavaScript:external.home()", Navigation::Allow},
        {"vbscript:x", Navigation::Allow},
        {"about:blank", Navigation::Allow},
        {"about:config", Navigation::Cancel},
        {"", Navigation::Cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.withList, trust::DecideNavigation(list, c.url));
        EXPECT_EQ(Navigation::Allow, trust::DecideNavigation(none, c.url));
    }
    const trust::HostList webOnly = trust::ParseHostList("example.com");
    EXPECT_EQ(Navigation::Cancel, trust::DecideNavigation(webOnly, "C:\\pages\\login.html"));
    EXPECT_EQ(Navigation::Cancel, trust::DecideNavigation(webOnly, "file:///C:/x.html"));
    // A key with nothing well-formed in it trusts nothing.
    const trust::HostList broken = trust::ParseHostList("*.");
    EXPECT_EQ(Navigation::OpenInShell, trust::DecideNavigation(broken, "http://example.com/"));
}

bool GbkLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

TEST(TrustedHostsShell, AddressesCannotSplitTheBrowsersCommandLine) {
    const struct {
        const char* url;
        const char* safe;
    } cases[] = {
        {"http://evil.test/a?b=c#d", "http://evil.test/a?b=c#d"},
        {"http://evil.test/\" --gpu-launcher=calc \"",
         "http://evil.test/%22%20--gpu-launcher=calc%20%22"},
        {"http://evil.test/a b\tc\r\nd\x7f", "http://evil.test/a%20b%09c%0D%0Ad%7F"},
        {"http://evil.test/<>^`{|}", "http://evil.test/%3C%3E%5E%60%7B%7C%7D"},
        {"http://evil.test/%20already", "http://evil.test/%20already"},
        {"http://h/web\\main", "http://h/web\\main"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.safe, trust::ShellSafeAddress(c.url)) << c.url;
    // A double-byte character whose second byte is '|' stays whole in a double-byte code page.
    EXPECT_EQ("http://h/\x81|x%7C", trust::ShellSafeAddress("http://h/\x81|x|", GbkLeadByte));
    EXPECT_EQ("http://h/\x81%7Cx%7C", trust::ShellSafeAddress("http://h/\x81|x|"));
}

}  // namespace

namespace {

// A stand-in for the system's IDNA converter: one known name, nothing else.
bool FakeIdna(std::u16string_view host, std::string& ascii) {
    if (host == u"login.ex\u0101mple.com") {
        ascii = "login.xn--exmple-4za.com";
        return true;
    }
    return false;
}

}  // namespace

TEST(TrustedHostsAsciiAddress, NoCharacterTurnsIntoAnother) {
    const struct {
        std::u16string url;
        std::string ascii;  // empty: unreadable, trusted by no list
    } cases[] = {
        {u"http://127.0.0.1:8765/login.html?a=1#x", "http://127.0.0.1:8765/login.html?a=1#x"},
        // Outside the host, characters are sent percent-encoded as UTF-8.
        {u"http://example.com/\u767B\u5F55.html?n=\u5F20#\u4E09",
         "http://example.com/%E7%99%BB%E5%BD%95.html?n=%E5%BC%A0#%E4%B8%89"},
        {u"https://example.com/\U0001F600", "https://example.com/%F0%9F%98%80"},
        // A host of other characters: its IDNA form, the port kept.
        {u"http://login.ex\u0101mple.com:8080/a", "http://login.xn--exmple-4za.com:8080/a"},
        {u"HTTPS://login.ex\u0101mple.com", "HTTPS://login.xn--exmple-4za.com"},
        // What a code page would have narrowed to a trusted host is unreadable instead.
        {u"http://T\u0E01@A/x.html", ""},
        {u"http://example.com\uFF0F@evil.test/", ""},
        {u"http://evil.test\uFF0F.example.com/", ""},
        {u"http://ex\u0101mple.com:8\u0668/", ""},
        // A name already in its ASCII form is kept when its punycode decodes to a name that
        // converts back to it, and refused when it does not (or cannot be checked).
        {u"http://login.xn--exmple-4za.com/", "http://login.xn--exmple-4za.com/"},
        {u"http://LOGIN.XN--EXMPLE-4ZA.COM:81/", "http://LOGIN.XN--EXMPLE-4ZA.COM:81/"},
        {u"http://a.b.c.xn--pokxncvks/", ""},
        {u"http://xn--/", ""},
        {u"http://xn--a-ecp.ru/", ""},
        // Broken UTF-16 is read nowhere.
        {u"http://example.com/\xD800", ""},
        {u"http://example.com/\xDC00x", ""},
        // Other schemes keep their characters percent-encoded.
        {u"C:\\\u9875\\x.html", "C:\\%E9%A1%B5\\x.html"},
        {u"javascript:'\u4E2D'", "javascript:'%E4%B8%AD'"},
        {u"", ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (char16_t ch : c.url) shown += ch < 0x80 ? static_cast<char>(ch) : '~';
        SCOPED_TRACE(shown);
        EXPECT_EQ(c.ascii, trust::AsciiAddress(c.url, &FakeIdna));
    }
    // Without a converter no host of other characters is readable.
    EXPECT_EQ("", trust::AsciiAddress(u"http://login.ex\u0101mple.com/", nullptr));
}

TEST(TrustedHostsAsciiAddress, TheLookAlikesAreNotTrusted) {
    const trust::HostList list = trust::ParseHostList("T login.example.com example.com");
    for (const std::u16string& url : {std::u16string(u"http://T\u0E01@A/x.html"),
                                      std::u16string(u"http://login.ex\u0101mple.com/"),
                                      std::u16string(u"http://example.com\uFF0F@evil.test/")}) {
        EXPECT_FALSE(trust::Matches(list, trust::AsciiAddress(url, &FakeIdna)));
        EXPECT_NE(Navigation::Allow,
                  trust::DecideNavigation(list, trust::AsciiAddress(url, &FakeIdna)));
    }
    EXPECT_TRUE(trust::Matches(list, trust::AsciiAddress(u"http://T/\u4E2D", &FakeIdna)));
}

// Longer public suffixes come from the caller's list (the skin checker's libpsl).
TEST(TrustedHostsList, AWildcardOverAPublicSuffixTrustsNothing) {
    const auto listed = [](std::string_view name) {
        return name == "co.uk" || name == "github.io" || name == "com";
    };
    std::vector<trust::BadEntry> bad;
    const trust::HostList list =
        trust::ParseHostList("*.co.uk *.github.io *.example.co.uk *.game.github.io", &bad, listed);
    EXPECT_EQ("set *.example.co.uk *.game.github.io", Describe(list));
    EXPECT_EQ("[*.co.uk][*.github.io]", Bad(bad));
    EXPECT_FALSE(trust::Matches(list, "http://evil.co.uk/"));
    EXPECT_TRUE(trust::Matches(list, "http://www.example.co.uk/"));
    // Without the list only the default rule holds: one label is a public suffix.
    EXPECT_EQ("set *.co.uk", Describe(trust::ParseHostList("*.co.uk *.uk")));
}
