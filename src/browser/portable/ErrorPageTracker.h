#pragma once
// What one browser does about failed top-level navigations: which error page to show, what a
// reload means while one shows, and when to stop. Fed with the browser's top-level events in
// the order they arrive. Kept free of windows.h so that its sequences are tested natively.
//
// A failure belongs to the navigation whose address it names, and counts once: the control
// may report a navigation's failure twice, and the failure of a navigation that a newer one
// (a quick retry) replaced arrives late. No loop of navigations can come out of it: a page's
// failure leads to one error page, a failure of the operator's page to the built-in one, and
// a failure of the built-in page to nothing.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace errorpage {

enum class Page { None, Operator, BuiltIn };

// What a failure the control reports is.
enum class Failure {
    Stopped,     // stopped on purpose: nothing failed
    Navigation,  // the page could not be reached: an error page follows
    ErrorPage,   // the error page navigated to could not be shown
    Late,        // of a navigation that failed already, or that a newer one replaced
};

struct Outcome {
    Failure failure;
    Page next;  // the page to show because of it (also kept as pending)
};

class Tracker {
  public:
    // A top-level navigation to `url` failed with `status`; `operatorPage` tells whether the
    // skin names a page of its own. The failure is the current navigation's when `url` is its
    // address, or an address of no navigation seen (where a redirect went), unless the
    // current navigation is an error page, which is never redirected.
    Outcome OnError(std::string_view url, uint32_t status, bool operatorPage);

    // The page that OnError asked for and nothing has overtaken since; cleared by the call.
    Page TakePending();

    // The browser starts navigating to error page `page` at `address`.
    void OnErrorPageIssued(Page page, std::string address);

    // Whether a navigation to `url` is the error page issued last, still to start: the same
    // address, in whatever form the control reports it (SameAddress). Any other address, of
    // the same module or folder or not, is an ordinary navigation.
    bool IsIssued(std::string_view url) const;

    // A top-level navigation to `url` goes ahead (its BeforeNavigate2 was not cancelled).
    // True when it is the error page issued last (IsIssued), false for any other navigation.
    bool OnNavigationStarted(std::string_view url);

    // A top-level navigation reached its document at `url` (NavigateComplete2). It is the
    // error page when the navigation that started last was, and `url` is of its kind.
    void OnNavigationCommitted(std::string_view url);

    // From a failure until another page's document arrives: a reload then goes to the failed
    // address instead of reloading the error page.
    bool Showing() const { return m_showing; }
    // The current document is an error page: never trusted, never reloaded after it
    // completes, and the next error page or retry takes its place in the history.
    bool OnErrorPage() const { return m_onErrorPage; }

    const std::string& FailedUrl() const { return m_failedUrl; }
    uint32_t FailedStatus() const { return m_failedStatus; }

  private:
    // The navigation that started last.
    struct Navigation {
        std::string address;     // empty before the first one the tracker sees
        Page page = Page::None;  // the error page it goes to, if it is one
        bool failed = false;
    };
    void Begin(std::string address, Page page);
    bool IsEarlier(std::string_view url) const;

    std::string m_failedUrl;
    uint32_t m_failedStatus = 0;
    bool m_showing = false;
    bool m_onErrorPage = false;
    Navigation m_current;
    // Addresses of navigations that started before it, the newest last: a failure naming one
    // of them is late. A few are enough to recognise the quick retries and the error pages.
    std::deque<std::string> m_earlier;
    Page m_pending = Page::None;
    // The error page issued last, until its navigation starts or another page's document
    // arrives.
    std::string m_issuedAddress;
    Page m_issuedPage = Page::None;
};

}  // namespace errorpage
