#pragma once
// What one browser does about failed top-level navigations: which error page to show, what a
// reload means while one shows, and when to stop. Fed with the browser's top-level events in
// the order they arrive. Kept free of windows.h so that its sequences are tested natively.
//
// No loop of navigations can come out of it: between two navigations (or documents) that are
// not error pages of its own, it issues at most the operator's page and then the built-in one,
// so an error page that fails to load leads to nothing further.
#include <cstdint>
#include <string>
#include <string_view>

namespace errorpage {

enum class Page { None, Operator, BuiltIn };

class Tracker {
  public:
    // A top-level navigation to `url` failed with `status`; `operatorPage` tells whether the
    // skin names a page of its own. Returns the page to show next (also kept as pending):
    // None for a deliberate stop and when the error pages issued since the last other
    // navigation are used up (the operator's page is followed by the built-in one once).
    Page OnError(std::string_view url, uint32_t status, bool operatorPage);

    // The page that OnError asked for and nothing has overtaken since; cleared by the call.
    Page TakePending();

    // The browser starts navigating to error page `page` at `address`.
    void OnErrorPageIssued(Page page, std::string address);

    // Whether a navigation to `url` is the error page issued last, still to start: the same
    // address, in whatever form the control reports it (SameAddress). Any other address, of
    // the same module or folder or not, is an ordinary navigation.
    bool IsIssued(std::string_view url) const;

    // An error page has been issued since the last navigation that was not one: a failure
    // now is that page's.
    bool ErrorPageIssued() const { return m_issuedOperator || m_issuedBuiltIn; }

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
    std::string m_failedUrl;
    uint32_t m_failedStatus = 0;
    bool m_showing = false;
    bool m_onErrorPage = false;
    // The address of the error page whose navigation started last, while no other has.
    std::string m_startedAddress;
    Page m_pending = Page::None;
    // Error pages issued since the last navigation that was not one.
    bool m_issuedOperator = false;
    bool m_issuedBuiltIn = false;
    // The address of the error page issued last, until its navigation starts or another
    // page's document arrives.
    std::string m_issuedAddress;
};

}  // namespace errorpage
