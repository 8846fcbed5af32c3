#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/portable/ConfigKeys.h"
#include "browser/portable/ErrorPage.h"
#include "browser/portable/ErrorPageTracker.h"

namespace errorpage {

void PrintTo(Failure failure, std::ostream* out) {
    const char* names[] = {"Stopped", "Navigation", "ErrorPage", "Late"};
    *out << names[static_cast<int>(failure)];
}

}  // namespace errorpage

namespace {

using errorpage::Carrier;
using errorpage::Failure;
using errorpage::Page;

// The parameters of an address after its carrier ('?' or '#'), decoded.
std::map<std::string, std::string> Parameters(const std::string& address, char carrier) {
    // Splits the text at the raw '&' and at the first '=' of each part, and decodes only
    // afterwards. An escaped "%26" inside a value therefore stays part of that value, which is
    // what the tests on nested addresses rely on.
    std::map<std::string, std::string> out;
    const size_t start = address.find(carrier);
    if (start == std::string::npos) return out;
    const std::string text = address.substr(start + 1);
    size_t begin = 0;
    // The position moves to one past the end after the last part, so the loop ends even when the
    // text is empty or closes with '&'.
    while (begin <= text.size()) {
        size_t end = text.find('&', begin);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(begin, end - begin);
        const size_t equals = part.find('=');
        if (equals != std::string::npos)
            out[part.substr(0, equals)] = errorpage::DecodeComponent(part.substr(equals + 1));
        begin = end + 1;
    }
    return out;
}

TEST(ErrorPageReason, StatusCodesGiveTheirReason) {
    const struct {
        uint32_t status;
        const char* reason;
    } cases[] = {
        // HTTP statuses, by class and the ones a player should tell apart.
        {404, "页面不存在。"},
        {410, "页面不存在。"},
        {403, "服务器拒绝了访问。"},
        {401, "服务器要求身份验证。"},
        {407, "服务器要求身份验证。"},
        {408, "连接服务器超时，请稍后再试。"},
        {400, "服务器无法处理该请求。"},
        {418, "服务器无法处理该请求。"},
        {429, "服务器繁忙，请稍后再试。"},
        {500, "服务器出错，请稍后再试。"},
        {502, "服务器出错，请稍后再试。"},
        {503, "服务器繁忙，请稍后再试。"},
        {504, "连接服务器超时，请稍后再试。"},
        {599, "服务器出错，请稍后再试。"},
        // INET_E_* codes.
        {0x800C0004, "无法连接到服务器，请检查网络连接。"},
        {0x800C0003, "无法连接到服务器，请检查网络连接。"},
        {0x800C0005, "找不到服务器，请检查网络连接或稍后再试。"},
        {0x800C0006, "页面不存在。"},
        {0x800C0007, "服务器没有返回数据，请稍后再试。"},
        {0x800C0008, "网络连接中断，请重试。"},
        {0x800C000B, "连接服务器超时，请稍后再试。"},
        {0x800C0002, "页面地址无效。"},
        {0x800C000D, "页面地址无效。"},
        {0x800C000E, "安全连接失败，请检查系统时间或稍后再试。"},
        {0x800C0019, "安全连接失败，请检查系统时间或稍后再试。"},
        {0x800C0014, "页面跳转失败，请稍后再试。"},
        {0x800C000F, "无法显示该页面的内容。"},
        // The system's network errors, plain and as HRESULTs.
        {12007, "找不到服务器，请检查网络连接或稍后再试。"},
        {0x80072EE7, "找不到服务器，请检查网络连接或稍后再试。"},
        {12029, "无法连接到服务器，请检查网络连接。"},
        {0x80072EFD, "无法连接到服务器，请检查网络连接。"},
        {0x80072EE2, "连接服务器超时，请稍后再试。"},
        {0x80072F8F, "安全连接失败，请检查系统时间或稍后再试。"},
        {0x80072EE3, "页面无法打开，请稍后再试。"},  // not a network error of the table
        // Anything else: the general reason.
        {0, "页面无法打开，请稍后再试。"},
        {200, "页面无法打开，请稍后再试。"},
        {600, "页面无法打开，请稍后再试。"},
        {0x80040154, "页面无法打开，请稍后再试。"},  // no HTML engine (Wine)
        {0x800C0099, "页面无法打开，请稍后再试。"},
        {0xFFFFFFFF, "页面无法打开，请稍后再试。"},
        {0x00072EE7, "页面无法打开，请稍后再试。"},  // not an HRESULT
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.reason, errorpage::ReasonText(c.status)) << c.status;
        // The reason a skin may replace is that of a text key with this built-in text.
        const char* key = errorpage::ReasonKey(c.status);
        EXPECT_EQ(0, std::string(key).rfind("error_reason_", 0)) << key;
        EXPECT_STREQ(c.reason, skin::BuiltInText(key)) << key;
    }
    EXPECT_STREQ("error_reason_openedelsewhere",
                 errorpage::ReasonKey(errorpage::kOpenedInPlayersBrowser));
}

// The built-in page is a file of its own, which opens with its texts in place: they are the
// built-in texts of the keys that replace them.
TEST(ErrorPageReason, TheBuiltInPageShowsTheBuiltInTextsOfItsKeys) {
    std::ifstream in(LAUNCHER_SOURCE_DIR "/kit/error-page.html", std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string page = read.str();
    ASSERT_FALSE(page.empty()) << "kit/error-page.html";
    const std::string title = skin::BuiltInText("error_page_title");
    const struct {
        const char* key;
        std::string markup;
    } texts[] = {
        {"error_page_title", "<title>" + title + "</title>"},
        {"error_page_title", "<h1 id=\"title\">" + title + "</h1>"},
        {"error_reason_general",
         "<p id=\"reason\">" + std::string(skin::BuiltInText("error_reason_general")) + "</p>"},
        {"error_page_retry", "<a id=\"retry\" href=\"#\">" +
                                 std::string(skin::BuiltInText("error_page_retry")) + "</a>"},
        {"error_page_hint",
         "<p id=\"hint\">" + std::string(skin::BuiltInText("error_page_hint")) + "</p>"},
        {"error_page_errorcode",
         "'" + std::string(skin::BuiltInText("error_page_errorcode")) + "'"},
    };
    for (const auto& t : texts) EXPECT_NE(std::string::npos, page.find(t.markup)) << t.markup;
}

TEST(ErrorPageReason, StatusTextAndDeliberateStops) {
    EXPECT_EQ("404", errorpage::StatusText(404));
    EXPECT_EQ("0", errorpage::StatusText(0));
    EXPECT_EQ("12007", errorpage::StatusText(12007));
    EXPECT_EQ("0x800C0005", errorpage::StatusText(0x800C0005));
    EXPECT_EQ("0x80004004", errorpage::StatusText(0x80004004));
    EXPECT_EQ("0xFFFFFFFF", errorpage::StatusText(0xFFFFFFFF));
    // Decimal is used up to this value, the largest without the top bit. From 0x80000000 on, the
    // number is written as eight hexadecimal digits, the usual way to write an HRESULT.
    EXPECT_EQ("2147483647", errorpage::StatusText(0x7FFFFFFF));
    // 0x80004004 is E_ABORT, the code for an operation that was called off. A dropped connection,
    // 0x800C0008, is a real failure and must not be taken for it.
    EXPECT_TRUE(errorpage::IsDeliberateStop(0x80004004));
    EXPECT_FALSE(errorpage::IsDeliberateStop(0x800C0008));
    EXPECT_FALSE(errorpage::IsDeliberateStop(404));
}

TEST(ErrorPageAddress, ComponentEncodingKeepsOnlyHarmlessCharacters) {
    // The characters that would break up a parameter list, '&', '=', '#', '%' and '+', are
    // escaped, as are quotes, angle brackets and backslashes. ':', '/' and '?' pass, so a plain
    // address stays readable inside the parameter. Text outside ASCII is escaped byte by byte.
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"http://h:8080/a/b.html?x=1&y=2#f", "http://h:8080/a/b.html?x%3D1%26y%3D2%23f"},
        {"a b+c%d", "a%20b%2Bc%25d"},
        {"\"'<>\\`^{|}[]", "%22%27%3C%3E%5C%60%5E%7B%7C%7D%5B%5D"},
        {"-._~!$*(),;:@/?", "-._~!$*(),;:@/?"},
        {"\r\n\t\x7f", "%0D%0A%09%7F"},
        {"页", "%E9%A1%B5"},
        {"javascript:alert(1)", "javascript:alert(1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.encoded, errorpage::EncodeComponent(c.text)) << c.text;
        // Decoding must give back the starting text in each case, or the retry would open a
        // different address.
        EXPECT_EQ(c.text, errorpage::DecodeComponent(c.encoded)) << c.encoded;
    }
    // Runs through all byte values, including zero and those that are not valid UTF-8, because the
    // encoder works on bytes and must lose none.
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    EXPECT_EQ(every, errorpage::DecodeComponent(errorpage::EncodeComponent(every)));
}

TEST(ErrorPageAddress, DecodingKeepsWhatIsNotAnEscape) {
    // An incomplete or invalid escape is kept as it stands instead of being dropped.
    EXPECT_EQ("%", errorpage::DecodeComponent("%"));
    EXPECT_EQ("%4", errorpage::DecodeComponent("%4"));
    EXPECT_EQ("%G1x", errorpage::DecodeComponent("%G1x"));
    EXPECT_EQ("J", errorpage::DecodeComponent("%4a"));
    // "%25" becomes '%', and the result is not scanned again, so the lone '%' after it cannot
    // combine with it.
    EXPECT_EQ("%%", errorpage::DecodeComponent("%25%"));
    // The explicit length is needed because the zero byte would otherwise end the expected text
    // after "a".
    EXPECT_EQ(std::string("a\0b", 3), errorpage::DecodeComponent("a%00b"));
}

TEST(ErrorPageAddress, ResourceAndFileAddresses) {
    // The res address keeps the backslashes of the path, while the file address turns them into
    // slashes and uses the server of a network path as its host. Both escape blanks, '#', '?' and
    // '%', and both leave letters outside ASCII alone.
    const struct {
        const char* path;
        const char* resource;
        const char* file;
    } cases[] = {
        {"C:\\Games\\launcher.exe", "res://C:\\Games\\launcher.exe/ERROR.HTML",
         "file:///C:/Games/launcher.exe"},
        {"C:\\Program Files (x86)\\星域\\launcher.exe",
         "res://C:\\Program%20Files%20(x86)\\星域\\launcher.exe/ERROR.HTML",
         "file:///C:/Program%20Files%20(x86)/星域/launcher.exe"},
        // What would end the path early or be read as an escape.
        {"D:\\a#1\\b?c\\100%\\l.exe", "res://D:\\a%231\\b%3Fc\\100%25\\l.exe/ERROR.HTML",
         "file:///D:/a%231/b%3Fc/100%25/l.exe"},
        {"C:/x/y.exe", "res://C:/x/y.exe/ERROR.HTML", "file:///C:/x/y.exe"},
        {"\\\\server\\share\\l.exe", "res://\\\\server\\share\\l.exe/ERROR.HTML",
         "file://server/share/l.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.resource, errorpage::ResourceAddress(c.path, errorpage::kResourceName))
            << c.path;
        EXPECT_EQ(c.file, errorpage::FileAddress(c.path)) << c.path;
    }
    // Not a full Windows path: left as it is.
    for (const char* other : {"data\\error.html", "file:///C:/x.html", "\\\\\\x", "C:x", ""})
        EXPECT_EQ(other, errorpage::FileAddress(other)) << other;
}

TEST(ErrorPageAddress, TheFailureTravelsInTheQueryOrTheFragment) {
    // The failed address has its own '?', '&' and '#'. Unescaped, they would cut the parameters
    // short or add false ones.
    const std::string failed = "http://h/login.html?user=a&ticket=x#top";
    const std::string query =
        errorpage::AddressWithFailure("file:///C:/g/data/err.html", Carrier::Query, failed, 404);
    EXPECT_EQ(0u, query.find("file:///C:/g/data/err.html?url=http://h/login.html?user%3Da"));
    // A '#' here could only come from the failed address, whose "#top" has to travel as "%23top".
    EXPECT_EQ(std::string::npos, query.find('#'));
    auto p = Parameters(query, '?');
    EXPECT_EQ(failed, p["url"]);
    EXPECT_EQ("404", p["status"]);
    EXPECT_EQ("页面不存在。", p["reason"]);
    // Exactly three parameters: "ticket" must not turn up as a fourth one.
    EXPECT_EQ(3u, p.size());

    const std::string fragment = errorpage::AddressWithFailure(
        "res://C:\\g\\launcher.exe/ERROR.HTML", Carrier::Fragment, failed, 0x800C0005);
    EXPECT_EQ(0u, fragment.find("res://C:\\g\\launcher.exe/ERROR.HTML#url="));
    // The first and the last '#' are the same, so the carrier is the only one in the address.
    EXPECT_EQ(fragment.find('#'), fragment.rfind('#'));
    p = Parameters(fragment, '#');
    EXPECT_EQ(failed, p["url"]);
    EXPECT_EQ("0x800C0005", p["status"]);
    EXPECT_EQ("找不到服务器，请检查网络连接或稍后再试。", p["reason"]);
}

TEST(ErrorPageAddress, AFailedWindowsPathIsRetriedAsAFileAddress) {
    // The browser may report a failed local page as a bare Windows path. It is passed on as a file
    // address, so that the retry link on the error page has a form a link can use.
    const std::string address =
        errorpage::AddressWithFailure("res://l.exe/E", Carrier::Fragment, "C:\\g\\login 1.html", 5);
    EXPECT_EQ("file:///C:/g/login%201.html", Parameters(address, '#')["url"]);
}

TEST(ErrorPageAddress, LongAddressesLoseTheReasonThenTheUrl) {
    const std::string page = "file:///C:/g/data/e.html";
    const auto build = [&](size_t length) {
        return errorpage::AddressWithFailure(page, Carrier::Query,
                                             "http://h/" + std::string(length, 'a'), 404);
    };
    const std::string tail = "&status=404&reason=" + errorpage::EncodeComponent("页面不存在。");
    const size_t fixed = page.size() + 1 + std::string("url=http://h/").size();

    // Everything fits exactly.
    std::string full = build(errorpage::kMaxAddress - fixed - tail.size());
    EXPECT_EQ(errorpage::kMaxAddress, full.size());
    EXPECT_EQ(3u, Parameters(full, '?').size());

    // One more byte: the reason goes.
    std::string shorter = build(errorpage::kMaxAddress - fixed - tail.size() + 1);
    auto p = Parameters(shorter, '?');
    // What remains is url and status. The retry address is worth more to the page than the
    // wording, so the reason is the first to go.
    EXPECT_EQ(2u, p.size());
    EXPECT_EQ(0u, p.count("reason"));
    EXPECT_LE(shorter.size(), errorpage::kMaxAddress);

    // An address that cannot fit: status and reason only, no retry address.
    std::string none = build(errorpage::kMaxAddress);
    p = Parameters(none, '?');
    EXPECT_EQ(0u, p.count("url"));
    EXPECT_EQ("404", p["status"]);
    EXPECT_EQ("页面不存在。", p["reason"]);
    EXPECT_LE(none.size(), errorpage::kMaxAddress);
}

// The skin's texts: its reason in place of the built-in one, the page's own texts after the
// failure, and nothing of a text it leaves empty.
TEST(ErrorPageAddress, TheSkinsTextsTravelWithTheFailure) {
    const std::string page = "res://C:\\g\\launcher.exe/ERROR.HTML";
    const std::string failed = "http://h/a?b=1";
    errorpage::PageTexts texts;
    texts.reason = "Server not found & 100% \xD0\x92\xD0\xB8\xD0\xB9\xD1\x82\xD0\xB8 #x";
    texts.title = "Page unavailable";
    texts.retry = "Try again";
    texts.hint = "Press F5 = retry";
    texts.errorCode = "Error code:";
    std::string address =
        errorpage::AddressWithFailure(page, Carrier::Fragment, failed, 0x800C0005, texts);
    EXPECT_EQ(address.find('#'), address.rfind('#'));
    auto p = Parameters(address, '#');
    EXPECT_EQ((std::map<std::string, std::string>{{"url", failed},
                                                  {"status", "0x800C0005"},
                                                  {"reason", texts.reason},
                                                  {"title", texts.title},
                                                  {"retry", texts.retry},
                                                  {"hint", texts.hint},
                                                  {"errorcode", texts.errorCode}}),
              p);

    // Only what the skin sets; without a reason, the built-in one.
    errorpage::PageTexts some;
    some.retry = "Retry";
    p = Parameters(errorpage::AddressWithFailure(page, Carrier::Fragment, failed, 404, some), '#');
    EXPECT_EQ("Retry", p["retry"]);
    EXPECT_EQ("页面不存在。", p["reason"]);
    EXPECT_EQ(0u, p.count("title") + p.count("hint") + p.count("errorcode"));
    EXPECT_EQ(4u, p.size());

    // No texts at all: the address of the launcher without a skin's texts.
    EXPECT_EQ(
        errorpage::AddressWithFailure(page, Carrier::Query, failed, 404),
        errorpage::AddressWithFailure(page, Carrier::Query, failed, 404, errorpage::PageTexts()));
}

// Short of room, the page's texts stay with the reason and the address goes; texts that leave
// no room even for the status and the reason go, and the page shows its own.
TEST(ErrorPageAddress, LongAddressesKeepThePagesTextsWithTheReason) {
    const std::string page = "res://l.exe/E";
    errorpage::PageTexts texts;
    texts.reason = "Not found";
    texts.title = "Unavailable";
    const auto build = [&](size_t length, const errorpage::PageTexts& with) {
        return errorpage::AddressWithFailure(page, Carrier::Fragment,
                                             "http://h/" + std::string(length, 'a'), 404, with);
    };
    const std::string rest = "&status=404&reason=Not%20found&title=Unavailable";
    const size_t fixed = page.size() + 1 + std::string("url=http://h/").size();

    std::string full = build(errorpage::kMaxAddress - fixed - rest.size(), texts);
    EXPECT_EQ(errorpage::kMaxAddress, full.size());
    EXPECT_EQ(4u, Parameters(full, '#').size());

    auto p = Parameters(build(errorpage::kMaxAddress - fixed - rest.size() + 1, texts), '#');
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"status", "404"}, {"reason", "Not found"}, {"title", "Unavailable"}}),
              p);

    errorpage::PageTexts huge = texts;
    huge.hint = std::string(errorpage::kMaxAddress, 'h');
    const std::string without = build(10, huge);
    EXPECT_LE(without.size(), errorpage::kMaxAddress);
    p = Parameters(without, '#');
    EXPECT_EQ(3u, p.size());
    EXPECT_EQ("Not found", p["reason"]);
    EXPECT_EQ(0u, p.count("title") + p.count("hint"));
}

TEST(ErrorPageAddress, KindsOfAddresses) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"res://C:\\l.exe/ERROR.HTML#url=x", "RES://c:\\L.EXE/error.html#url=x", true},
        {"res://a", "res:b", true},
        {"file:///C:/g/data/e.html?url=x", "C:\\g\\data\\e.html?url=x", true},
        {"file:///C:/g/e.html", "\\\\server\\g\\e.html", true},
        {"FILE:///C:/g/e.html", "file:///D:/other.html", true},
        {"res://C:\\l.exe/ERROR.HTML", "file:///C:/l.exe", false},
        {"res://C:\\l.exe/ERROR.HTML", "http://h/res://", false},
        {"http://h/a", "http://h/a", false},  // neither is an error page of ours
        {"", "", false},
        {"about:blank", "about:blank", false},
    };
    // Only the kind counts: res with res, or file with file, where a bare Windows path is a file
    // too. The rest of the address may differ, since browsers report it back in changed form. The
    // relation must hold in both directions.
    for (const auto& c : cases) {
        EXPECT_EQ(c.same, errorpage::SameKind(c.a, c.b)) << c.a << " / " << c.b;
        EXPECT_EQ(c.same, errorpage::SameKind(c.b, c.a)) << c.b << " / " << c.a;
    }
}

// ---- the tracker: sequences of one browser's top-level events ----

const char kRes[] = "res://C:\\g\\launcher.exe/ERROR.HTML#url=...";
// The trackers in these tests look only at the kind of an address, so the shortened parameters do
// no harm.
const char kFile[] = "file:///C:/g/data/error.html?url=...";

TEST(ErrorPageTracker, AFailureShowsTheBuiltInPageAndItsFailureNothingFurther) {
    errorpage::Tracker t;
    EXPECT_FALSE(t.OnNavigationStarted("http://h/login.html"));
    EXPECT_EQ(Page::BuiltIn, t.OnError("http://h/login.html", 0x800C0005, false).next);
    EXPECT_TRUE(t.Showing());
    EXPECT_EQ("http://h/login.html", t.FailedUrl());
    EXPECT_EQ(0x800C0005u, t.FailedStatus());
    EXPECT_EQ(Page::BuiltIn, t.TakePending());
    EXPECT_EQ(Page::None, t.TakePending());

    t.OnErrorPageIssued(Page::BuiltIn, kRes);
    EXPECT_TRUE(t.OnNavigationStarted("res://C:\\g\\launcher.exe/ERROR.HTML#url=..."));
    // The error page itself fails (no engine): nothing further, the failure stays.
    EXPECT_EQ(Page::None, t.OnError(kRes, 0x800401E4, false).next);
    EXPECT_EQ(Page::None, t.TakePending());
    EXPECT_TRUE(t.Showing());
    EXPECT_EQ("http://h/login.html", t.FailedUrl());
    EXPECT_FALSE(t.OnErrorPage());
}

TEST(ErrorPageTracker, TheOperatorsPageFallsBackToTheBuiltInOneOnce) {
    errorpage::Tracker t;
    t.OnNavigationStarted("http://h/a");
    EXPECT_EQ(Page::Operator, t.OnError("http://h/a", 404, true).next);
    EXPECT_EQ(Page::Operator, t.TakePending());
    t.OnErrorPageIssued(Page::Operator, kFile);
    EXPECT_TRUE(t.OnNavigationStarted("C:\\g\\data\\error.html?url=..."));  // as Wine reports it
    EXPECT_EQ(Page::BuiltIn, t.OnError("C:\\g\\data\\error.html?url=...", 0x800C0006, true).next);
    EXPECT_EQ(Page::BuiltIn, t.TakePending());
    t.OnErrorPageIssued(Page::BuiltIn, kRes);
    EXPECT_TRUE(t.OnNavigationStarted(kRes));
    EXPECT_EQ(Page::None, t.OnError(kRes, 0x800401E4, true).next);
    // The original failure is the one to retry.
    EXPECT_EQ("http://h/a", t.FailedUrl());
    EXPECT_EQ(404u, t.FailedStatus());
}

TEST(ErrorPageTracker, ARetryThatFailsShowsThePageAgainUpdated) {
    errorpage::Tracker t;
    t.OnNavigationStarted("http://h/a");
    t.OnError("http://h/a", 0x800C0005, false);
    t.TakePending();
    t.OnErrorPageIssued(Page::BuiltIn, kRes);
    t.OnNavigationStarted(kRes);
    t.OnNavigationCommitted(kRes);  // the error page loaded
    EXPECT_TRUE(t.OnErrorPage());
    EXPECT_TRUE(t.Showing());

    // The retry (not an error page of ours) goes ahead and fails differently.
    EXPECT_FALSE(t.OnNavigationStarted("http://h/a"));
    EXPECT_TRUE(t.OnErrorPage());  // its document is still the error page
    EXPECT_EQ(Page::BuiltIn, t.OnError("http://h/a", 503, false).next);
    EXPECT_EQ(503u, t.FailedStatus());

    // Then the retry succeeds: the error page is gone.
    t.TakePending();
    t.OnErrorPageIssued(Page::BuiltIn, kRes);
    t.OnNavigationStarted(kRes);
    t.OnNavigationCommitted(kRes);
    EXPECT_FALSE(t.OnNavigationStarted("http://h/a"));
    t.OnNavigationCommitted("http://h/a");
    EXPECT_FALSE(t.Showing());
    EXPECT_FALSE(t.OnErrorPage());
    EXPECT_EQ("", t.FailedUrl());
}

// The control reports every document it commits; one of another kind than the error page
// that started is another page's, whatever came before it.
TEST(ErrorPageTracker, OnlyADocumentOfTheErrorPagesKindIsTheErrorPage) {
    errorpage::Tracker t;
    t.OnNavigationStarted("http://h/a");
    t.OnError("http://h/a", 404, false);
    t.TakePending();
    t.OnErrorPageIssued(Page::BuiltIn, kRes);
    EXPECT_TRUE(t.OnNavigationStarted(kRes));
    // The start matched the error page, but the document that arrives is an http one. The commit
    // decides, so the tracker must let go of the failure.
    t.OnNavigationCommitted("http://h/elsewhere.html");
    EXPECT_FALSE(t.OnErrorPage());
    EXPECT_FALSE(t.Showing());
    t.OnNavigationCommitted(kRes);  // and the error page's address no longer counts
    EXPECT_FALSE(t.OnErrorPage());
}

TEST(ErrorPageTracker, AnotherNavigationOvertakesThePendingPage) {
    errorpage::Tracker t;
    t.OnNavigationStarted("http://h/a");
    EXPECT_EQ(Page::BuiltIn, t.OnError("http://h/a", 404, false).next);
    // The page moves on before the error page is navigated to.
    EXPECT_FALSE(t.OnNavigationStarted("http://h/b"));
    EXPECT_EQ(Page::None, t.TakePending());
    t.OnNavigationCommitted("http://h/b");
    EXPECT_FALSE(t.Showing());
}

// Another page's document ends what was under way: the page asked for is dropped, and the
// next failure is a new one with its own pages.
TEST(ErrorPageTracker, AnotherPagesDocumentEndsTheChain) {
    errorpage::Tracker t;
    t.OnNavigationStarted("http://h/a");
    t.OnError("http://h/a", 404, true);
    t.TakePending();
    t.OnErrorPageIssued(Page::Operator, kFile);
    EXPECT_TRUE(t.OnNavigationStarted(kFile));
    EXPECT_EQ(Page::BuiltIn, t.OnError(kFile, 0x800C0006, true).next);
    t.OnNavigationCommitted("http://h/x");  // something else's document arrived
    EXPECT_FALSE(t.Showing());
    EXPECT_EQ(Page::None, t.TakePending());
    EXPECT_FALSE(t.OnNavigationStarted(kFile));  // the issued page no longer counts as ours
    EXPECT_EQ(Page::Operator, t.OnError("http://h/c", 500, true).next);
    EXPECT_TRUE(t.Showing());
    EXPECT_EQ("http://h/c", t.FailedUrl());
}

// The page moved on before the first navigation's failure arrived: that failure is late, and
// the newer navigation's is the one shown.
TEST(ErrorPageTracker, TwoFailuresBeforeThePageIsShownKeepTheLast) {
    errorpage::Tracker t;
    t.OnNavigationStarted("http://h/one");
    t.OnNavigationStarted("http://h/two");
    EXPECT_EQ(Failure::Late, t.OnError("http://h/one", 0x800C0008, false).failure);
    EXPECT_FALSE(t.Showing());
    EXPECT_EQ(Page::BuiltIn, t.OnError("http://h/two", 0x800C0005, false).next);
    EXPECT_EQ("http://h/two", t.FailedUrl());
    EXPECT_EQ(Page::BuiltIn, t.TakePending());
    EXPECT_EQ(Page::None, t.TakePending());
}

TEST(ErrorPageTracker, ADeliberateStopShowsNothing) {
    errorpage::Tracker t;
    t.OnNavigationStarted("http://h/a");
    EXPECT_EQ(Page::None, t.OnError("http://h/a", 0x80004004, false).next);
    EXPECT_FALSE(t.Showing());
    EXPECT_EQ(Page::None, t.TakePending());
}

TEST(ErrorPageTracker, OnlyAnAddressOfTheIssuedKindIsTheErrorPage) {
    errorpage::Tracker t;
    t.OnNavigationStarted("http://h/a");
    t.OnError("http://h/a", 404, false);
    t.TakePending();
    t.OnErrorPageIssued(Page::BuiltIn, kRes);
    // A navigation the page had started before ours: not the error page, and it resets the
    // count, so a failure of it is a new failure.
    EXPECT_FALSE(t.OnNavigationStarted("http://h/b"));
    // The foreign start in between did not withdraw the issued address. The browser may report an
    // older navigation first, and the error page must still be recognised after it.
    EXPECT_TRUE(t.OnNavigationStarted(kRes));
    // Matched once only.
    EXPECT_FALSE(t.OnNavigationStarted("res://C:\\g\\launcher.exe/ERROR.HTML"));
}

// However the events come, the pages issued between two other navigations are at most the
// operator's and the built-in one.
TEST(ErrorPageTracker, NoLoopWhateverTheErrorPagesDo) {
    for (bool operatorPage : {false, true}) {
        errorpage::Tracker t;
        t.OnNavigationStarted("http://h/a");
        int issued = 0;
        std::string url = "http://h/a";
        for (int round = 0; round < 50; ++round) {
            if (t.OnError(url, 0x800C0005, operatorPage).next == Page::None) break;
            const Page page = t.TakePending();
            ASSERT_NE(Page::None, page);
            url = page == Page::Operator ? kFile : kRes;
            t.OnErrorPageIssued(page, url);
            t.OnNavigationStarted(url);
            ++issued;
        }
        EXPECT_EQ(operatorPage ? 2 : 1, issued);
    }
}

}  // namespace

namespace {

// While an error page is issued, only its own address passes as the error page: another
// module's resource or another file does not, whatever form the control reports it in.
TEST(ErrorPageTracker, OnlyTheIssuedAddressIsTheErrorPage) {
    const struct {
        const char* issued;
        const char* reported;
        bool same;
    } cases[] = {
        {kRes, "res://C:\\g\\launcher.exe/ERROR.HTML#url=...", true},
        {kRes, "res://c:%5Cg%5Clauncher.exe/error.html#url=...", true},
        {kRes, "res://C:/g/launcher.exe/ERROR.HTML#url=...", true},
        {kRes, "res://C:\\Windows\\System32\\shdoclc.dll/dnserror.htm", false},
        {kRes, "res://C:\\g\\launcher.exe/OTHER.HTML#url=...", false},
        {kRes, "res://C:\\g\\launcher.exe/ERROR.HTML", true},
        {kRes, "res://C:\\g\\launcher.exe.evil/ERROR.HTML#url=...", false},
        {kFile, "C:\\g\\data\\error.html?url=...", true},
        {kFile, "C:\\g\\data\\error.html", true},
        {kFile, "file:///c:/g/data/error.html?url=...", true},
        {kFile, "file:///C:/g/data/other.html?url=...", false},
        {kFile, "C:\\evil\\error.html?url=...", false},
        {kFile, kRes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.issued) + " / " + c.reported);
        EXPECT_EQ(c.same, errorpage::SameAddress(c.issued, c.reported));
        errorpage::Tracker t;
        t.OnError("http://h/login.html", 0x800C0005, false);
        t.OnErrorPageIssued(t.TakePending(), c.issued);
        EXPECT_EQ(c.same, t.IsIssued(c.reported));
    }
}

// ---- quick retries: whose failure a NavigateError is, and that it counts once ----

enum class Op { Start, StartOwn, Fail, Show, Commit };

struct Step {
    Op op;
    const char* url;
    Failure failure;  // Fail: what it is
    Page page;        // Fail: the page it asks for; Show: the page taken and issued
    uint32_t status;
};

const uint32_t kLost = 0x800C0008;      // what Wine reports for a server that does not answer
const uint32_t kNoEngine = 0x800401E4;  // and for an error page, without an engine

// A top-level navigation to an ordinary address, to the error page issued last, a failure of
// `url`, the page taken from the tracker and issued (at kFile or kRes), a document arriving.
Step Start(const char* url) {
    return {Op::Start, url, Failure::Stopped, Page::None, 0};
}
Step Own(const char* url) {
    return {Op::StartOwn, url, Failure::Stopped, Page::None, 0};
}
Step Fail(const char* url, Failure failure, Page next, uint32_t status = kLost) {
    return {Op::Fail, url, failure, next, status};
}
Step Show(Page page) {
    return {Op::Show, "", Failure::Stopped, page, 0};
}
Step Commit(const char* url) {
    return {Op::Commit, url, Failure::Stopped, Page::None, 0};
}

struct RetryCase {
    const char* name;
    bool operatorPage;
    std::vector<Step> steps;
    const char* failedUrl;  // at the end; empty: nothing shows
    uint32_t failedStatus;
};

const char kLogin[] = "http://h/login.html";
const char kNews[] = "http://h/news.html";
const char kFileAsPath[] = "C:\\g\\data\\error.html?url=...";  // how Wine reports kFile

TEST(ErrorPageTracker, QuickRetriesCountEachNavigationsFailureOnce) {
    const Failure kNav = Failure::Navigation, kOwn = Failure::ErrorPage, kLate = Failure::Late;
    const Page kBuiltIn = Page::BuiltIn, kOperator = Page::Operator, kNone = Page::None;
    const RetryCase cases[] = {
        // F5 six times on the error page, as Wine sends it: each failure arrives once the next
        // press has begun, and the sixth press begins between the error page's issue and its
        // start, so the last two failures come after the error page's own.
        // clang-format off
        {"six quick F5 presses",
         false,
         {Start(kLogin), Fail(kLogin, kNav, kBuiltIn), Show(kBuiltIn), Own(kRes),
          Fail(kRes, kOwn, kNone, kNoEngine),
          Start(kLogin),                                    // 1
          Start(kLogin), Fail(kLogin, kNav, kBuiltIn),      // 2
          Start(kLogin), Fail(kLogin, kNav, kBuiltIn),      // 3
          Start(kLogin), Fail(kLogin, kNav, kBuiltIn),      // 4
          Start(kLogin), Fail(kLogin, kNav, kBuiltIn),      // 5
          Show(kBuiltIn), Start(kLogin),                    // 6
          Own(kRes), Fail(kRes, kOwn, kNone, kNoEngine),
          Fail(kLogin, kLate, kNone), Fail(kLogin, kLate, kNone)},
         kLogin,
         kLost},
        // clang-format on
        // The retry began before the error page's failure arrived: that failure is of a page
        // no longer wanted, and the retry's own is the one shown.
        {"the error page fails after the retry began",
         false,
         {Start(kLogin), Fail(kLogin, kNav, kBuiltIn), Show(kBuiltIn), Own(kRes), Start(kLogin),
          Fail(kRes, kLate, kNone, kNoEngine), Fail(kLogin, kNav, kBuiltIn, 503), Show(kBuiltIn),
          Own(kRes), Fail(kRes, kOwn, kNone, kNoEngine)},
         kLogin,
         503},
        {"the page left for another fails late",
         false,
         {Start(kNews), Start(kLogin), Fail(kLogin, kNav, kBuiltIn),
          Fail(kNews, kLate, kNone, 503)},
         kLogin,
         kLost},
        {"a failure reported twice",
         false,
         {Start(kLogin), Fail(kLogin, kNav, kBuiltIn), Fail(kLogin, kLate, kNone), Show(kBuiltIn),
          Show(kNone), Own(kRes), Fail(kRes, kOwn, kNone, kNoEngine),
          Fail(kRes, kLate, kNone, kNoEngine)},
         kLogin,
         kLost},
        // A failure of the page reported again while its error page loads is not the error
        // page's.
        {"a failure reported again while the error page loads",
         false,
         {Start(kLogin), Fail(kLogin, kNav, kBuiltIn), Show(kBuiltIn), Own(kRes),
          Fail(kLogin, kLate, kNone), Fail(kRes, kOwn, kNone, kNoEngine)},
         kLogin,
         kLost},
        {"the operator's page reported failing twice falls back once",
         true,
         {Start(kLogin), Fail(kLogin, kNav, kOperator), Show(kOperator), Own(kFileAsPath),
          Fail(kFileAsPath, kOwn, kBuiltIn, 0x800C0006),
          Fail(kFileAsPath, kLate, kNone, 0x800C0006), Show(kBuiltIn), Show(kNone), Own(kRes),
          Fail(kRes, kOwn, kNone, kNoEngine), Fail(kFileAsPath, kLate, kNone, 0x800C0006)},
         kLogin,
         kLost},
        // An address of no navigation is where the current one was redirected.
        {"a redirected navigation fails",
         false,
         {Start(kLogin), Fail("http://h/moved.html", kNav, kBuiltIn), Fail(kLogin, kLate, kNone)},
         "http://h/moved.html",
         kLost},
        {"the fragment is not reported",
         false,
         {Start("http://h/login.html#top"), Fail(kLogin, kNav, kBuiltIn),
          Fail("http://h/login.html#top", kLate, kNone)},
         kLogin,
         kLost},
        {"a late failure after another page's document",
         false,
         {Start(kNews), Start(kLogin), Commit(kLogin), Fail(kNews, kLate, kNone)},
         "",
         0},
        {"a failure of the address a document was redirected from",
         false,
         {Start(kLogin), Commit("http://h/welcome.html"), Fail(kLogin, kLate, kNone)},
         "",
         0},
        // A document the launcher does not keep (not trusted) is its navigation's failure,
        // whatever came before it.
        {"a document refused once it arrived",
         false,
         {Start(kLogin), Fail(kLogin, kNav, kBuiltIn), Start(kLogin),
          Commit("http://evil.example/"),
          Fail("http://evil.example/", kNav, kBuiltIn, errorpage::kOpenedInPlayersBrowser)},
         "http://evil.example/",
         errorpage::kOpenedInPlayersBrowser},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        errorpage::Tracker t;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (step.op) {
                case Op::Start:
                    EXPECT_FALSE(t.OnNavigationStarted(step.url));
                    break;
                case Op::StartOwn:
                    EXPECT_TRUE(t.OnNavigationStarted(step.url));
                    break;
                case Op::Fail: {
                    const errorpage::Outcome outcome =
                        t.OnError(step.url, step.status, c.operatorPage);
                    EXPECT_EQ(step.failure, outcome.failure);
                    EXPECT_EQ(step.page, outcome.next);
                    break;
                }
                case Op::Show:
                    EXPECT_EQ(step.page, t.TakePending());
                    if (step.page != Page::None)
                        t.OnErrorPageIssued(step.page, step.page == Page::Operator ? kFile : kRes);
                    break;
                case Op::Commit:
                    t.OnNavigationCommitted(step.url);
                    break;
            }
        }
        EXPECT_EQ(c.failedUrl, t.FailedUrl());
        EXPECT_EQ(c.failedStatus, t.FailedStatus());
        EXPECT_EQ(*c.failedUrl != 0, t.Showing());
    }
}

}  // namespace
