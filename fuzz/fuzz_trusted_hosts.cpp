// Fuzzes the trusted-hosts list and the address test: the input is a list, a newline and an
// address. Checks what the matcher promises: only a plain http or https address with a
// readable host, or a local file with "file:" listed, is ever trusted; what goes to the shell
// is a web address; the shell's copy of an address cannot split a command line. The address's
// bytes are also read as UTF-16, as the control reports addresses: the ASCII form trust reads
// holds nothing outside ASCII, and an address already in that form is left as it is.
#include "browser/portable/TrustedHosts.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool GbkLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string Render(const trust::HostList& list) {
    std::string out = list.files ? "file:" : "";
    for (const trust::HostPattern& p : list.hosts) {
        out += out.empty() ? "" : ",";
        if (p.subdomains) out += "*.";
        out += p.host;
        if (p.port) out += ":" + std::to_string(p.port);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view text = input.substr(0, newline);
    const std::string_view url =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    const trust::HostList list = trust::ParseHostList(text);
    for (const trust::HostPattern& p : list.hosts) {
        Check(!p.host.empty());
        Check(p.port >= 0 && p.port <= 65535);
        for (char c : p.host) Check(!(c >= 'A' && c <= 'Z') && c != '*' && c != '@' && c != '/');
    }
    // What the launcher keeps reads back the same.
    const trust::HostList again = trust::ParseHostList(Render(list));
    Check(Render(again) == Render(list));

    const trust::Address address = trust::ReadAddress(url);
    if (trust::Matches(list, url)) {
        Check(list.set);
        if (address.scheme == trust::Scheme::File) {
            Check(list.files && address.localFile);
        } else {
            Check(address.scheme == trust::Scheme::Http || address.scheme == trust::Scheme::Https);
            Check(address.readable && address.port > 0);
            Check(StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"));
            const std::string_view afterSlashes = url.substr(url.find("//") + 2);
            const std::string_view authority =
                afterSlashes.substr(0, afterSlashes.find_first_of("/?#"));
            Check(authority.find('@') == std::string_view::npos);
            Check(authority.find('\\') == std::string_view::npos);
        }
    }
    const trust::Navigation navigation = trust::DecideNavigation(list, url);
    if (!list.set) Check(navigation == trust::Navigation::Allow);
    if (navigation == trust::Navigation::OpenInShell)
        Check(StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"));
    if (navigation == trust::Navigation::Allow && list.set)
        Check(trust::Matches(list, url) || address.scheme == trust::Scheme::Script ||
              address.scheme == trust::Scheme::Blank);

    const std::string safe = trust::ShellSafeAddress(url);
    Check(safe.size() >= url.size());
    for (char ch : safe) {
        const unsigned char c = static_cast<unsigned char>(ch);
        Check(c > 0x20 && c != 0x7F && c != '"' && c != '|' && c != '<' && c != '>' && c != '^');
    }
    trust::ShellSafeAddress(url, GbkLeadByte);

    std::u16string wide(url.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(url[2 * i]) |
                                        static_cast<unsigned char>(url[2 * i + 1]) << 8);
    const auto idna = [](std::u16string_view host, std::string& ascii) {
        ascii = "xn--" + std::to_string(host.size());
        return host.size() % 3 != 0;
    };
    const std::string asciiForm = trust::AsciiAddress(wide, idna);
    for (char c : asciiForm) Check(static_cast<unsigned char>(c) < 0x80);
    bool plain = true;
    for (char16_t c : wide) plain = plain && c < 0x80;
    if (plain) Check(asciiForm == std::string(wide.begin(), wide.end()));
    return 0;
}
