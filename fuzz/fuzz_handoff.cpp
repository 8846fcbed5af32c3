// Fuzzes the hand-off decision over arbitrary navigation URLs, in a
// single-byte and a double-byte code page, and checks what it promises.
#include "browser/portable/HandOff.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool GbkLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckDecision(std::string_view url, bool flag, handoff::LeadBytePredicate lead) {
    const handoff::Decision d = handoff::Decide(url, flag, lead);
    Check(d.mainPageSeen || !flag);  // never cleared
    if (d.action == handoff::Action::None) return;

    Check(d.mainPageSeen);
    Check(handoff::FindFirst(url, "http://", lead) != std::string_view::npos);
    const size_t hash = handoff::FindFirst(url, "#", lead);
    Check(hash != std::string_view::npos);

    // params = fragment '|' base, base a prefix of the url ending in '/'.
    const std::string_view fragment = url.substr(hash + 1);
    const std::string_view params = d.params;
    Check(params.size() > fragment.size());
    Check(params.substr(0, fragment.size()) == fragment);
    Check(params[fragment.size()] == '|');
    const std::string_view base = params.substr(fragment.size() + 1);
    Check(!base.empty() && base.back() == '/');
    Check(url.substr(0, base.size()) == base);
    Check((d.action == handoff::Action::StartClient) == handoff::IsSafeParamText(params));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    for (bool flag : {false, true}) {
        CheckDecision(url, flag, nullptr);
        CheckDecision(url, flag, GbkLeadByte);
    }
    return 0;
}
