#include "browser/portable/ErrorPage.h"

#include <cstring>
#include <utility>

#include "app/portable/ConfigKeys.h"
#include "winlib/portable/Ascii.h"

namespace errorpage {

namespace {

// The keys of the player's reasons (skin::TextKeys holds their built-in texts).
const char kNoConnection[] = "error_reason_noconnection";
const char kServerNotFound[] = "error_reason_servernotfound";
const char kTimedOut[] = "error_reason_timedout";
const char kConnectionLost[] = "error_reason_connectionlost";
const char kNoData[] = "error_reason_nodata";
const char kServerError[] = "error_reason_servererror";
const char kServerBusy[] = "error_reason_serverbusy";
const char kNotFound[] = "error_reason_notfound";
const char kForbidden[] = "error_reason_forbidden";
const char kAuthentication[] = "error_reason_authentication";
const char kBadRequest[] = "error_reason_badrequest";
const char kBadAddress[] = "error_reason_badaddress";
const char kRedirect[] = "error_reason_redirect";
const char kSecurity[] = "error_reason_security";
const char kCannotShow[] = "error_reason_cannotshow";
const char kGeneral[] = "error_reason_general";
const char kOpenedElsewhere[] = "error_reason_openedelsewhere";

struct CodeReason {
    uint32_t code;
    const char* reason;
};

// INET_E_* codes of the URL moniker layer.
const CodeReason kInternetCodes[] = {
    {0x800C0002, kBadAddress},      // INET_E_INVALID_URL
    {0x800C0003, kNoConnection},    // INET_E_NO_SESSION
    {0x800C0004, kNoConnection},    // INET_E_CANNOT_CONNECT
    {0x800C0005, kServerNotFound},  // INET_E_RESOURCE_NOT_FOUND
    {0x800C0006, kNotFound},        // INET_E_OBJECT_NOT_FOUND
    {0x800C0007, kNoData},          // INET_E_DATA_NOT_AVAILABLE
    {0x800C0008, kConnectionLost},  // INET_E_DOWNLOAD_FAILURE
    {0x800C0009, kAuthentication},  // INET_E_AUTHENTICATION_REQUIRED
    {0x800C000A, kCannotShow},      // INET_E_NO_VALID_MEDIA
    {0x800C000B, kTimedOut},        // INET_E_CONNECTION_TIMEOUT
    {0x800C000C, kBadRequest},      // INET_E_INVALID_REQUEST
    {0x800C000D, kBadAddress},      // INET_E_UNKNOWN_PROTOCOL
    {0x800C000E, kSecurity},        // INET_E_SECURITY_PROBLEM
    {0x800C000F, kCannotShow},      // INET_E_CANNOT_LOAD_DATA
    {0x800C0010, kCannotShow},      // INET_E_CANNOT_INSTANTIATE_OBJECT
    {0x800C0014, kRedirect},        // INET_E_REDIRECT_FAILED
    {0x800C0015, kRedirect},        // INET_E_REDIRECT_TO_DIR
    {0x800C0019, kSecurity},        // INET_E_INVALID_CERTIFICATE
    {0x800C001B, kRedirect},        // INET_E_BLOCKED_REDIRECT_XSECURITYID
    {0x800C0505, kCannotShow},      // INET_E_BLOCKED_PLUGGABLE_PROTOCOL
};

// Network errors of the system (WinINet), reported as plain numbers or as HRESULTs.
const CodeReason kNetworkErrors[] = {
    {12002, kTimedOut},        // ERROR_INTERNET_TIMEOUT
    {12005, kBadAddress},      // ERROR_INTERNET_INVALID_URL
    {12006, kBadAddress},      // ERROR_INTERNET_UNRECOGNIZED_SCHEME
    {12007, kServerNotFound},  // ERROR_INTERNET_NAME_NOT_RESOLVED
    {12029, kNoConnection},    // ERROR_INTERNET_CANNOT_CONNECT
    {12030, kConnectionLost},  // ERROR_INTERNET_CONNECTION_ABORTED
    {12031, kConnectionLost},  // ERROR_INTERNET_CONNECTION_RESET
    {12037, kSecurity},        // ERROR_INTERNET_SEC_CERT_DATE_INVALID
    {12038, kSecurity},        // ERROR_INTERNET_SEC_CERT_CN_INVALID
    {12044, kSecurity},        // ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED
    {12045, kSecurity},        // ERROR_INTERNET_INVALID_CA
    {12152, kServerError},     // ERROR_HTTP_INVALID_SERVER_RESPONSE
    {12157, kSecurity},        // ERROR_INTERNET_SECURITY_CHANNEL_ERROR
    {12169, kSecurity},        // ERROR_INTERNET_SEC_INVALID_CERT
    {12175, kSecurity},        // ERROR_INTERNET_DECRYPTION_ERROR
};

// The upper half of an HRESULT that wraps a system error; the lower 16 bits hold the plain number,
// as in 0x80072EE7 for 12007 (0x2EE7).
const uint32_t kWin32Facility = 0x80070000;  // HRESULT_FROM_WIN32
const uint32_t kAbort = 0x80004004;          // E_ABORT

// N is deduced from the array, so a table can grow without a separate count. Null means "not
// listed" and lets ReasonText go on to its next source.
template <size_t N>
const char* Find(const CodeReason (&table)[N], uint32_t code) {
    for (const CodeReason& entry : table)
        if (entry.code == code) return entry.reason;
    return nullptr;
}

// Statuses with a wording of their own come first, then the rest of their class: 502 falls through
// to kServerError, 418 to kBadRequest. Anything outside 400 to 599 gives null, so that larger
// codes reach the tables.
const char* HttpReason(uint32_t status) {
    switch (status) {
        case 401:
        case 407:
            return kAuthentication;
        case 403:
            return kForbidden;
        case 404:
        case 410:
            return kNotFound;
        case 408:
        case 504:
            return kTimedOut;
        case 429:
        case 503:
            return kServerBusy;
    }
    if (status >= 400 && status < 500) return kBadRequest;
    if (status >= 500 && status < 600) return kServerError;
    return nullptr;
}

bool IsKept(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating null of its string, so without the test for 0 a null byte
    // would count as kept and go out unescaped.
    return c != 0 && std::strchr("-._~!$*(),;:@/?", c) != nullptr;
}

// What would end or change a path inside an address: the escape character itself, the
// starts of a query and a fragment, and what a browser drops or stops at.
bool NeedsEscapeInPath(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '%' || c == '#' || c == '?';
}

const char kHex[] = "0123456789ABCDEF";

// The byte must be unsigned: a negative char would shift to a negative index into kHex. 0xE6
// becomes "%E6".
void AppendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Expects a raw path, because '%' is escaped too: a second pass would turn "a%20b" into "a%2520b".
std::string EscapePath(std::string_view path, bool forwardSlashes) {
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (NeedsEscapeInPath(c))
            AppendEscaped(out, c);
        else
            out += forwardSlashes && c == '\\' ? '/' : ch;
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

enum class Kind { Resource, File, Other };

Kind KindOf(std::string_view address) {
    if (ascii::StartsWithNoCase(address, "res:")) return Kind::Resource;
    if (ascii::StartsWithNoCase(address, "file:") || IsWindowsPath(address)) return Kind::File;
    return Kind::Other;
}

}  // namespace

const char* ReasonKey(uint32_t status) {
    if (status == kOpenedInPlayersBrowser) return kOpenedElsewhere;
    if (const char* reason = HttpReason(status)) return reason;
    if (const char* reason = Find(kInternetCodes, status)) return reason;
    if (const char* reason = Find(kNetworkErrors, status)) return reason;
    if ((status & 0xFFFF0000u) == kWin32Facility) {
        if (const char* reason = Find(kNetworkErrors, status & 0xFFFFu)) return reason;
    }
    return kGeneral;
}

const char* ReasonText(uint32_t status) {
    return skin::BuiltInText(ReasonKey(status));
}

std::string StatusText(uint32_t status) {
    if (!(status & 0x80000000u)) return std::to_string(status);
    std::string out = "0x";
    // Goes from the top four bits to the lowest, so there are always eight digits, zeros included.
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(status >> shift) & 15];
    return out;
}

bool IsDeliberateStop(uint32_t status) {
    return status == kAbort;
}

// Works byte by byte, so a three-byte UTF-8 character becomes nine characters; the reserved size
// is only a starting point.
std::string EncodeComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsKept(c))
            out += ch;
        else
            AppendEscaped(out, c);
    }
    return out;
}

std::string DecodeComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "%4" at the end is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                // Together with the loop's own step this passes the whole triplet. Decoded bytes
                // are not examined again: "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool IsWindowsPath(std::string_view text) {
    // The separator is required, so the drive-relative "C:page.html" does not count. The length
    // test comes first and protects the three index reads.
    if (text.size() >= 3 && ascii::IsLetter(text[0]) && text[1] == ':' &&
        (text[2] == '\\' || text[2] == '/'))
        return true;
    return text.size() >= 3 && text[0] == '\\' && text[1] == '\\' && text[2] != '\\';
}

std::string ResourceAddress(std::string_view modulePath, std::string_view resourceName) {
    // Only the module path is escaped; the resource name goes in unchanged and must already be fit
    // for an address. Backslashes in the path stay.
    return "res://" + EscapePath(modulePath, false) + "/" + std::string(resourceName);
}

std::string FileAddress(std::string_view fullPath) {
    if (!IsWindowsPath(fullPath)) return std::string(fullPath);
    // A share path brings its own two leading slashes, so only the scheme is added; a drive path
    // needs all three.
    if (fullPath[0] == '\\') return "file:" + EscapePath(fullPath, true);  // \\server\share
    return "file:///" + EscapePath(fullPath, true);
}

std::string AddressWithFailure(std::string_view pageAddress, Carrier carrier,
                               std::string_view failedUrl, uint32_t status) {
    return AddressWithFailure(pageAddress, carrier, failedUrl, status, PageTexts());
}

std::string AddressWithFailure(std::string_view pageAddress, Carrier carrier,
                               std::string_view failedUrl, uint32_t status,
                               const PageTexts& texts) {
    auto parameter = [](const char* name, std::string_view value) {
        return std::string(name) + "=" + EncodeComponent(value);
    };
    const std::string retry =
        IsWindowsPath(failedUrl) ? FileAddress(failedUrl) : std::string(failedUrl);
    const std::string url = parameter(kUrlParameter, retry);
    const std::string code = std::string(kStatusParameter) + "=" + StatusText(status);
    const std::string reason =
        parameter(kReasonParameter, texts.reason.empty() ? ReasonText(status) : texts.reason);
    const std::pair<const char*, const std::string*> pageParameters[] = {
        {kTitleParameter, &texts.title},
        {kRetryParameter, &texts.retry},
        {kHintParameter, &texts.hint},
        {kErrorCodeParameter, &texts.errorCode}};
    std::string pageTexts;
    for (const auto& [name, value] : pageParameters)
        if (!value->empty()) pageTexts += "&" + parameter(name, *value);

    std::string address(pageAddress);
    address += carrier == Carrier::Query ? '?' : '#';
    const auto fits = [&address](const std::string& parameters, const std::string& more) {
        return address.size() + parameters.size() + more.size() <= kMaxAddress;
    };
    const std::string full = url + "&" + code + "&" + reason;
    const std::string withoutReason = url + "&" + code;
    const std::string withoutUrl = code + "&" + reason;
    // The page's own texts go with the reason or not at all: without it, the page would show
    // its built-in reason among them.
    if (!pageTexts.empty()) {
        for (const std::string* parameters : {&full, &withoutUrl})
            if (fits(*parameters, pageTexts)) return address + *parameters + pageTexts;
    }
    // The reason goes first when room runs out, then the address (the page can do without
    // the reason, and with an address that does not fit it could not retry anyway).
    for (const std::string* parameters : {&full, &withoutReason, &withoutUrl})
        if (fits(*parameters, std::string())) return address + *parameters;
    return address + code;
}

bool SameKind(std::string_view a, std::string_view b) {
    const Kind kind = KindOf(a);
    // Two addresses of kind Other, such as two http pages, never match. A match compares kinds
    // alone, so two different files also give true.
    return kind != Kind::Other && kind == KindOf(b);
}

namespace {

// An error page's address as it compares: the page without its parameters (the control
// reports a file page by its path alone), percent escapes decoded, a file address as its
// path ("file:///C:/x" and "C:\x" alike), separators as '/', letters in lower case.
std::string ComparedForm(std::string_view address) {
    std::string text = DecodeComponent(address.substr(0, address.find_first_of("?#")));
    if (KindOf(address) == Kind::File && ascii::StartsWithNoCase(text, "file:")) {
        text.erase(0, 5);
        text.erase(0, text.find_first_not_of("/\\"));
    } else if (KindOf(address) == Kind::File) {
        text.erase(0, text.find_first_not_of("/\\"));
    }
    for (char& c : text) c = c == '\\' ? '/' : ascii::Lower(c);
    return text;
}

}  // namespace

bool SameAddress(std::string_view a, std::string_view b) {
    return SameKind(a, b) && ComparedForm(a) == ComparedForm(b);
}

}  // namespace errorpage
