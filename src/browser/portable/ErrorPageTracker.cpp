#include "browser/portable/ErrorPageTracker.h"

#include <algorithm>

#include "browser/portable/ErrorPage.h"

namespace errorpage {

namespace {

// Enough to tell a burst of retries and the error pages between them from a redirect.
constexpr size_t kEarlierKept = 8;

// Whether two top-level addresses name the same page: the same text once the fragment is left
// aside (the control does not always report it), or the same local page in two of the
// control's forms.
bool SamePage(std::string_view a, std::string_view b) {
    return a.substr(0, a.find('#')) == b.substr(0, b.find('#')) || SameAddress(a, b);
}

}  // namespace

Outcome Tracker::OnError(std::string_view url, uint32_t status, bool operatorPage) {
    if (IsDeliberateStop(status)) return {Failure::Stopped, Page::None};
    const bool current = m_current.address.empty() || SamePage(m_current.address, url);
    // An address of no navigation seen is where the current one was redirected; an error page
    // is never redirected.
    const bool redirected = !current && m_current.page == Page::None && !IsEarlier(url);
    if (m_current.failed || !(current || redirected)) return {Failure::Late, Page::None};
    m_current.failed = true;
    if (m_current.page == Page::None) {
        m_failedUrl.assign(url);
        m_failedStatus = status;
        m_showing = true;
        m_pending = operatorPage ? Page::Operator : Page::BuiltIn;
        return {Failure::Navigation, m_pending};
    }
    // The operator's page did not load: the built-in one keeps the original failure. After
    // the built-in one, nothing.
    m_pending = m_current.page == Page::Operator ? Page::BuiltIn : Page::None;
    return {Failure::ErrorPage, m_pending};
}

Page Tracker::TakePending() {
    const Page page = m_pending;
    m_pending = Page::None;
    return page;
}

void Tracker::OnErrorPageIssued(Page page, std::string address) {
    m_issuedPage = page;
    m_issuedAddress = std::move(address);
}

bool Tracker::IsIssued(std::string_view url) const {
    return !m_issuedAddress.empty() && SameAddress(m_issuedAddress, url);
}

bool Tracker::OnNavigationStarted(std::string_view url) {
    if (IsIssued(url)) {
        Begin(std::move(m_issuedAddress), m_issuedPage);
        m_issuedAddress.clear();
        m_issuedPage = Page::None;
        return true;
    }
    Begin(std::string(url), Page::None);
    m_pending = Page::None;
    return false;
}

void Tracker::OnNavigationCommitted(std::string_view url) {
    m_onErrorPage = m_current.page != Page::None && SameKind(m_current.address, url);
    if (m_onErrorPage) return;
    // Another page's document, where the navigation ended: a failure naming the address it
    // came from is late.
    if (m_current.page != Page::None || !SamePage(m_current.address, url))
        Begin(std::string(url), Page::None);
    // An error page asked for or issued before it is out of date.
    m_showing = false;
    m_failedUrl.clear();
    m_failedStatus = 0;
    m_pending = Page::None;
    m_issuedAddress.clear();
    m_issuedPage = Page::None;
}

void Tracker::Begin(std::string address, Page page) {
    if (!m_current.address.empty()) {
        const auto same = std::find(m_earlier.begin(), m_earlier.end(), m_current.address);
        if (same != m_earlier.end()) m_earlier.erase(same);
        m_earlier.push_back(std::move(m_current.address));
        if (m_earlier.size() > kEarlierKept) m_earlier.pop_front();
    }
    m_current = {std::move(address), page, false};
}

bool Tracker::IsEarlier(std::string_view url) const {
    return std::any_of(m_earlier.begin(), m_earlier.end(),
                       [url](const std::string& earlier) { return SamePage(earlier, url); });
}

}  // namespace errorpage
