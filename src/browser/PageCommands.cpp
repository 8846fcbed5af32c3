#include "browser/PageCommands.h"

#include <windows.h>
#include <wininet.h>

#include <iterator>
#include <new>
#include <vector>

#include "browser/PageHost.h"
#include "browser/SimpleBrowser.h"
#include "browser/Trust.h"
#include "diag/Log.h"
#include "winlib/Handles.h"

namespace {

// The window that contains the calling page's browser; a browser that is gone, or sits in
// no window that serves pages, finds nothing and its commands do nothing.
PageHost* CallingWindow(void* owner) {
    auto* host = static_cast<SimpleBrowser*>(owner);
    if (!host || !host->m_hWnd) return nullptr;
    return dynamic_cast<PageHost*>(CWnd::FromHandlePermanent(::GetParent(host->m_hWnd)));
}

// The calling page's browser, if it still sits in a window; commands for either window.
SimpleBrowser* CallingHost(void* owner) {
    auto* host = static_cast<SimpleBrowser*>(owner);
    if (!host || !host->m_hWnd || !::GetParent(host->m_hWnd)) return nullptr;
    return host;
}

const char* Home(void* owner, const char* const*, int) {
    if (SimpleBrowser* host = CallingHost(owner)) host->Refresh();
    return nullptr;
}

const char* SetName(void* owner, const char* const* args, int) {
    if (PageHost* window = CallingWindow(owner)) window->SetName(args[0]);
    return nullptr;
}

const char* ShowGame(void* owner, const char* const* args, int) {
    if (PageHost* window = CallingWindow(owner)) window->ShowGame(args[0]);
    return nullptr;
}

const char* CloseLogin(void* owner, const char* const*, int) {
    if (PageHost* window = CallingWindow(owner)) window->CloseLogin();
    return nullptr;
}

const char* ShowLogin(void* owner, const char* const*, int) {
    if (PageHost* window = CallingWindow(owner)) window->ShowLogin();
    return nullptr;
}

const char* ClearCache(void* owner, const char* const*, int) {
    // A late call from a page whose browser is gone must not empty the player's cache.
    if (CallingHost(owner)) PurgeUrlCache();
    return nullptr;
}

const char* FullScreen(void* owner, const char* const*, int) {
    if (PageHost* window = CallingWindow(owner)) window->FullScreen();
    return nullptr;
}

const char* SetWindow(void* owner, const char* const*, int) {
    if (PageHost* window = CallingWindow(owner)) window->SetWindow();
    return nullptr;
}

// A command runs for a page the operator trusts: with a list of trusted hosts, the address
// of the document shown in the calling browser's top level must be on it. The launcher's
// error page is trusted by no list.
bool CallerTrusted(void* owner) {
    const auto* host = static_cast<const SimpleBrowser*>(owner);
    if (host && host->ShowsErrorPage()) {
        diag::Info("trust", "page command refused: the error page runs none");
        return false;
    }
    const trust::HostList hosts = ConfiguredTrustedHosts();
    if (!hosts.set) return true;
    if (host && host->HoldsUntrustedFrame()) {
        diag::Info("trust", "page command refused: the page holds a frame outside trusted_hosts");
        return false;
    }
    if (host && trust::Matches(hosts, host->GetDocumentTrustAddress())) return true;
    diag::Info("trust", "page command refused: the page %s is not in trusted_hosts",
               host ? diag::Address(host->GetDocumentUrl().str()).c_str() : "(none)");
    return false;
}

// In this order: the pages know the commands by their dispatch ids too. A new command goes at
// the end, with its PageHost request if a window serves it.
const PageCommand kPageCommands[] = {
    {"home", 0, PageWindow::Either, Home},
    {"set_name", 1, PageWindow::Game, SetName},
    {"show_game", 1, PageWindow::Login, ShowGame},
    {"close_login", 0, PageWindow::Login, CloseLogin},
    {"show_login", 0, PageWindow::Login, ShowLogin},
    {"clear_cache", 0, PageWindow::Either, ClearCache},
    {"full_screen", 0, PageWindow::Game, FullScreen},
    {"set_window", 0, PageWindow::Game, SetWindow},
};

struct CacheEnumTraits {
    using Handle = HANDLE;
    static HANDLE Invalid() { return nullptr; }
    static bool IsValid(HANDLE h) { return h != nullptr; }
    static void Close(HANDLE h) { ::FindCloseUrlCache(h); }
};
using CacheEnumeration = winlib::UniqueHandle<CacheEnumTraits>;

// The information of one cache entry, in a buffer that grows to the size the
// cache asks for: an entry with long headers needs more than the first 4096 bytes.
class CacheEntryBuffer {
  public:
    CacheEntryBuffer() : m_bytes(4096) {}

    INTERNET_CACHE_ENTRY_INFOA* Info() {
        return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(m_bytes.data());
    }

    // Runs one enumeration call, `call`(info, size), again with a larger buffer
    // as long as the cache answers that the entry does not fit.
    template <class Call>
    bool Fill(Call call) {
        for (int attempt = 0; attempt < kMaxGrowth; ++attempt) {
            DWORD size = static_cast<DWORD>(m_bytes.size());
            Info()->dwStructSize = sizeof(INTERNET_CACHE_ENTRY_INFOA);
            if (call(Info(), &size)) return true;
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= m_bytes.size())
                return false;
            m_bytes.assign(size, 0);
        }
        return false;
    }

  private:
    // An entry that keeps growing while it is read is given up.
    static const int kMaxGrowth = 8;
    std::vector<BYTE> m_bytes;
};

void DeleteEntry(const INTERNET_CACHE_ENTRY_INFOA* info) {
    if (info->lpszSourceUrlName) ::DeleteUrlCacheEntryA(info->lpszSourceUrlName);
}

void PurgeEntries() {
    CacheEntryBuffer entry;
    CacheEnumeration enumeration;
    auto first = [&](INTERNET_CACHE_ENTRY_INFOA* info, DWORD* size) {
        enumeration.Reset(::FindFirstUrlCacheEntryA(nullptr, info, size));
        return static_cast<bool>(enumeration);
    };
    auto next = [&](INTERNET_CACHE_ENTRY_INFOA* info, DWORD* size) {
        return ::FindNextUrlCacheEntryA(enumeration, info, size) != FALSE;
    };

    // A failing call is tried once more before the purge gives up.
    if (!entry.Fill(first) && !entry.Fill(first)) return;
    DeleteEntry(entry.Info());
    for (int failures = 0; failures < 2;) {
        if (entry.Fill(next)) {
            DeleteEntry(entry.Info());
            failures = 0;
        } else {
            ++failures;
        }
    }
}

}  // namespace

void RegisterPageCommands(SimpleBrowser* host) {
    if (!host) return;
    CDocHostUIHandler* handler = host->GetUIHandler();
    if (!handler || !handler->External()) return;
    CDispatchImpl_Hooker* external = handler->External();
    external->SetOwner(host);
    external->SetCallGate(&CallerTrusted);
    for (const PageCommand& command : kPageCommands)
        external->RegisterMethod({command.name, command.arguments, command.run});
}

std::vector<PageCommand> PageCommandList() {
    return std::vector<PageCommand>(std::begin(kPageCommands), std::end(kPageCommands));
}

void PurgeUrlCache() {
    // Called from a page's script call and from a button's window message: when memory
    // runs out the purge ends where it is, and the entries it did not reach stay.
    try {
        PurgeEntries();
    } catch (const std::bad_alloc&) {
    }
}
