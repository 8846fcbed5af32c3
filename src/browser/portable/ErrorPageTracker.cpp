#include "browser/portable/ErrorPageTracker.h"

#include "browser/portable/ErrorPage.h"

namespace errorpage {

Page Tracker::OnError(std::string_view url, uint32_t status, bool operatorPage) {
    if (IsDeliberateStop(status)) return Page::None;
    if (!m_issuedOperator && !m_issuedBuiltIn) {
        m_failedUrl.assign(url);
        m_failedStatus = status;
        m_showing = true;
        m_pending = operatorPage ? Page::Operator : Page::BuiltIn;
    } else if (!m_issuedBuiltIn) {
        // The operator's page did not load: the built-in one keeps the original failure.
        m_pending = Page::BuiltIn;
    } else {
        m_pending = Page::None;
    }
    return m_pending;
}

Page Tracker::TakePending() {
    const Page page = m_pending;
    m_pending = Page::None;
    return page;
}

void Tracker::OnErrorPageIssued(Page page, std::string address) {
    if (page == Page::Operator) m_issuedOperator = true;
    if (page == Page::BuiltIn) m_issuedBuiltIn = true;
    m_issuedAddress = std::move(address);
}

bool Tracker::IsIssued(std::string_view url) const {
    return !m_issuedAddress.empty() && SameAddress(m_issuedAddress, url);
}

bool Tracker::OnNavigationStarted(std::string_view url) {
    if (IsIssued(url)) {
        m_startedAddress = std::move(m_issuedAddress);
        m_issuedAddress.clear();
        return true;
    }
    m_startedAddress.clear();
    m_issuedOperator = false;
    m_issuedBuiltIn = false;
    m_pending = Page::None;
    return false;
}

void Tracker::OnNavigationCommitted(std::string_view url) {
    m_onErrorPage = !m_startedAddress.empty() && SameKind(m_startedAddress, url);
    if (m_onErrorPage) return;
    m_startedAddress.clear();
    // Another page's document: an error page asked for or issued before it is out of date.
    m_showing = false;
    m_failedUrl.clear();
    m_failedStatus = 0;
    m_pending = Page::None;
    m_issuedOperator = false;
    m_issuedBuiltIn = false;
    m_issuedAddress.clear();
}

}  // namespace errorpage
