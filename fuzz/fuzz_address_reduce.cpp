// Fuzzes the reduction of addresses for the log, in a single-byte and a double-byte code page:
// whatever the text, a secret put after '?' or '#', into user information or as a path segment
// never survives, and the result is short and holds no line break, query or fragment.
#include "diag/portable/Address.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Looks like a secret as a path segment would (letters and digits, changing twice).
const char kSecret[] = "Zq7SECRETqZ";

bool GbkLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckShape(const std::string& out) {
    Check(out.size() <= diag::kMaxAddress + 3);
    Check(out.find_first_of("?#\t\r\n") == std::string::npos);
}

void CheckSecretGone(const std::string& address, const dbcs::LeadByteTest& lead) {
    const std::string out = diag::ReduceAddress(address, lead);
    CheckShape(out);
    Check(out.find(kSecret) == std::string::npos);
}

// The text without the bytes that end a host part, for building user information.
std::string HostText(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '/' && c != '\\' && c != '?' && c != '#') out += c;
    return out;
}

void Run(const std::string& text, const dbcs::LeadByteTest& lead) {
    const std::string out = diag::ReduceAddress(text, lead);
    CheckShape(out);
    // The text may spell the secret itself once line breaks or separators are taken out.
    std::string bare;
    for (char c : text)
        if (std::string("\t\r\n?#/\\").find(c) == std::string::npos) bare += c;
    if (bare.find("SECRET") != std::string::npos) return;
    CheckSecretGone(text + "?" + kSecret, lead);
    CheckSecretGone(text + "#" + kSecret, lead);
    CheckSecretGone(text + "?a#" + kSecret, lead);
    const std::string host = HostText(text);
    CheckSecretGone("http://" + host + ":" + kSecret + "@h/" + text, lead);
    CheckSecretGone("http://" + std::string(kSecret) + host + "@h\\" + text, lead);
    CheckSecretGone("//" + host + ":" + kSecret + "@h/" + text, lead);
    CheckSecretGone("\t http://u:" + std::string(kSecret) + "@" + host + "/" + text, lead);
    // A segment of its own, after the text's segments and before more. An 'x' before the
    // separator keeps it one, also after a lead byte; and a host part starts only after two.
    CheckSecretGone("http://h/" + text + "x/" + kSecret + "/login.html", lead);
    CheckSecretGone("http://" + host + "x\\" + text + "x\\" + kSecret + ".html", lead);
    CheckSecretGone("C:\\" + text + "x\\" + kSecret, lead);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Run(text, nullptr);
    Run(text, GbkLeadByte);
    return 0;
}
