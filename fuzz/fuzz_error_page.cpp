// Fuzzes the error page's address over arbitrary failed addresses, status codes and skin texts, and
// the tracker over arbitrary sequences of browser events, and checks what they promise: the failed
// address can never break out of its parameter, comes back intact, and no sequence of events makes
// the tracker issue more than two error pages between two other navigations or count a navigation's
// failure twice.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "browser/portable/ErrorPage.h"
#include "browser/portable/ErrorPageTracker.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Every byte of a parameter value is one that needs no escape, or part of an escape.
void CheckValue(std::string_view value) {
    for (size_t i = 0; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '%') {
            Check(i + 2 < value.size() && IsHex(value[i + 1]) && IsHex(value[i + 2]));
            i += 2;
            continue;
        }
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || std::strchr("-._~!$*(),;:@/?", c);
        Check(c != 0 && plain);
    }
}

void CheckAddress(std::string_view url, uint32_t status, errorpage::Carrier carrier,
                  const errorpage::PageTexts& texts) {
    const std::string page = carrier == errorpage::Carrier::Query
                                 ? "file:///C:/g/data/e.html"
                                 : "res://C:\\g\\launcher.exe/ERROR.HTML";
    const char mark = carrier == errorpage::Carrier::Query ? '?' : '#';
    const std::string address = errorpage::AddressWithFailure(page, carrier, url, status, texts);
    Check(address.size() <= errorpage::kMaxAddress);
    Check(address.compare(0, page.size(), page) == 0 && address[page.size()] == mark);
    Check(address.find('#') ==
          (carrier == errorpage::Carrier::Query ? std::string::npos : page.size()));
    const std::string retry =
        errorpage::IsWindowsPath(url) ? errorpage::FileAddress(url) : std::string(url);
    bool sawStatus = false, sawReason = false, sawPageText = false;
    std::string_view rest = std::string_view(address).substr(page.size() + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const size_t equals = part.find('=');
        Check(equals != std::string_view::npos);
        const std::string_view name = part.substr(0, equals), value = part.substr(equals + 1);
        CheckValue(value);
        const std::string decoded = errorpage::DecodeComponent(value);
        if (name == "url") {
            Check(decoded == retry);
        } else if (name == "status") {
            Check(decoded == errorpage::StatusText(status));
            sawStatus = true;
        } else if (name == "reason") {
            Check(decoded == (texts.reason.empty() ? errorpage::ReasonText(status) : texts.reason));
            sawReason = true;
        } else {
            // A page's text only as the skin set it, and never without the reason.
            const std::string* given = name == "title"   ? &texts.title
                                       : name == "retry" ? &texts.retry
                                       : name == "hint"  ? &texts.hint
                                                         : &texts.errorCode;
            Check(name == "title" || name == "retry" || name == "hint" || name == "errorcode");
            Check(!given->empty() && decoded == *given);
            sawPageText = true;
        }
    }
    Check(sawStatus);
    Check(!sawPageText || sawReason);
}

// The skin's texts from the input's parts after the first, split at 0x01 bytes.
errorpage::PageTexts TextsOf(std::string_view parts) {
    errorpage::PageTexts texts;
    std::string* fields[] = {&texts.reason, &texts.title, &texts.retry, &texts.hint,
                             &texts.errorCode};
    for (std::string* field : fields) {
        const size_t split = parts.find('\x01');
        *field = std::string(parts.substr(0, split));
        if (split == std::string_view::npos) break;
        parts.remove_prefix(split + 1);
    }
    return texts;
}

void CheckPaths(std::string_view path) {
    const std::string resource = errorpage::ResourceAddress(path, errorpage::kResourceName);
    const std::string body =
        resource.substr(6, resource.size() - 6 - 11);  // between res:// and /ERROR.HTML
    Check(body.find_first_of("#? ") == std::string::npos);
    Check(errorpage::DecodeComponent(body) == path);
    const std::string file = errorpage::FileAddress(path);
    if (errorpage::IsWindowsPath(path)) {
        Check(file.compare(0, 5, "file:") == 0);
        Check(file.find_first_of("#? \\") == std::string::npos);
        Check(errorpage::SameKind(file, path));
    } else {
        Check(file == path);
    }
}

// Events from bytes: failure (of the page or of the error page issued last), take-and-issue,
// start of our page, start of another, commit. At most two pages are issued between two other
// navigations or documents, and a navigation's failure counts once.
void CheckTracker(const uint8_t* data, size_t size) {
    errorpage::Tracker t;
    int issuedSinceOther = 0;
    int countedSinceStart = 0;
    std::string lastIssued;
    for (size_t i = 0; i < size; ++i) {
        const bool operatorPage = data[i] & 0x80;
        switch (data[i] % 5) {
            case 0: {
                const std::string url =
                    data[i] & 0x40 && !lastIssued.empty() ? lastIssued : "http://h/a";
                const errorpage::Outcome outcome =
                    t.OnError(url, data[i] & 1 ? 0x80004004u : 404u, operatorPage);
                if (outcome.failure == errorpage::Failure::Navigation ||
                    outcome.failure == errorpage::Failure::ErrorPage)
                    Check(++countedSinceStart <= 1);
                else
                    Check(outcome.next == errorpage::Page::None);
                break;
            }
            case 1: {
                const errorpage::Page page = t.TakePending();
                if (page == errorpage::Page::None) break;
                lastIssued = page == errorpage::Page::Operator ? "file:///C:/e.html?x"
                                                               : "res://C:\\l.exe/ERROR.HTML#x";
                t.OnErrorPageIssued(page, lastIssued);
                Check(++issuedSinceOther <= 2);
                break;
            }
            case 2:
                if (lastIssued.empty()) break;
                if (!t.OnNavigationStarted(lastIssued)) issuedSinceOther = 0;
                countedSinceStart = 0;
                break;
            case 3:
                Check(!t.OnNavigationStarted("http://h/b"));
                issuedSinceOther = 0;
                countedSinceStart = 0;
                break;
            case 4:
                t.OnNavigationCommitted(data[i] & 0x40 || lastIssued.empty() ? "http://h/c"
                                                                             : lastIssued);
                Check(!t.OnErrorPage() || t.Showing());
                if (!t.OnErrorPage()) issuedSinceOther = 0;  // another page's document
                countedSinceStart = 0;
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t status;
    std::memcpy(&status, data, 4);
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    CheckAddress(text, status, errorpage::Carrier::Query, errorpage::PageTexts());
    CheckAddress(text, status, errorpage::Carrier::Fragment, errorpage::PageTexts());
    const size_t split = text.find('\x01');
    if (split != std::string_view::npos) {
        const errorpage::PageTexts texts = TextsOf(text.substr(split + 1));
        CheckAddress(text.substr(0, split), status, errorpage::Carrier::Query, texts);
        CheckAddress(text.substr(0, split), status, errorpage::Carrier::Fragment, texts);
    }
    Check(errorpage::DecodeComponent(errorpage::EncodeComponent(text)) == text);
    Check(errorpage::ReasonText(status)[0] != '\0');
    CheckPaths(text);
    CheckTracker(data, size);
    return 0;
}
