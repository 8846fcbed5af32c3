// The address reader against the web platform's own URL test data (Debian's copy in the url
// crate): on every absolute http(s) input it reads the host and port that the standard does,
// or refuses, and it never calls readable an input that the standard refuses. Inputs are
// taken as the control reports them, in UTF-16, through the ASCII form that trust reads
// (without an IDNA converter: a name in another alphabet is refused, which is safe).
#include "browser/portable/TrustedHosts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t code = c;
        size_t length = 1;
        if (c >= 0xF0)
            code = c & 0x07, length = 4;
        else if (c >= 0xE0)
            code = c & 0x0F, length = 3;
        else if (c >= 0xC0)
            code = c & 0x1F, length = 2;
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

bool IsWebInput(const std::string& input) {
    std::string start;
    for (char c : input.substr(0, 8))
        start += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return start.rfind("http://", 0) == 0 || start.rfind("https://", 0) == 0;
}

TEST(UrlStandard, TheReaderReadsTheStandardsHostOrRefuses) {
    std::ifstream file(URL_TEST_DATA);
    ASSERT_TRUE(file) << URL_TEST_DATA;
    const nlohmann::json data = nlohmann::json::parse(file);
    int valid = 0, agreed = 0, refusedValid = 0, refusedInvalid = 0;
    std::vector<std::string> misread, readInvalid;
    for (const nlohmann::json& c : data) {
        if (!c.is_object() || !c.contains("input")) continue;
        const std::string input = c["input"];
        if (!IsWebInput(input)) continue;
        const bool failure = c.value("failure", false);
        const trust::Address address =
            trust::ReadAddress(trust::AsciiAddress(Utf16(input), nullptr));
        if (failure) {
            if (address.readable)
                readInvalid.push_back(input + " -> " + address.host);
            else
                ++refusedInvalid;
            continue;
        }
        ++valid;
        if (!address.readable) {
            ++refusedValid;
            continue;
        }
        const std::string host = c["hostname"];
        const std::string port = c["port"];
        const bool https = c["protocol"] == "https:";
        const int wantedPort = port.empty() ? (https ? 443 : 80) : std::stoi(port);
        if (address.host == host && address.port == wantedPort)
            ++agreed;
        else
            misread.push_back(input + " -> " + address.host + ":" + std::to_string(address.port) +
                              ", the standard " + host + ":" + std::to_string(wantedPort));
    }
    EXPECT_GT(valid, 100) << "the test data holds its http(s) cases";
    for (const std::string& m : misread) ADD_FAILURE() << "read otherwise: " << m;
    for (const std::string& r : readInvalid)
        ADD_FAILURE() << "readable, the standard refuses: " << r;
    std::printf("%d valid http(s) inputs: %d read alike, %d refused; %d invalid ones refused\n",
                valid, agreed, refusedValid, refusedInvalid);
}

}  // namespace
