/*
 * Parses the configured host list afresh on each call, and gives the shell an address only once it
 * has passed the web-address check and been rewritten by ShellSafeAddress.
 */
#include "browser/Trust.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "app/ConfigStore.h"
#include "winlib/Text.h"

trust::HostList ConfiguredTrustedHosts() {
    return trust::ParseHostList(CConfigStore::Instance().Value("trusted_hosts"));
}

void OpenInPlayersBrowser(const char* url) {
    if (!url) return;
    const std::string text = url;
    if (!trust::IsWebAddress(text)) return;
    const std::string safe = trust::ShellSafeAddress(text, winlib::IsAnsiLeadByte);
    ::ShellExecuteA(nullptr, "open", safe.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
