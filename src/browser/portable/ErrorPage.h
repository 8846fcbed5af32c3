#pragma once
// The launcher's error page: the player's one-line reason for a status code the browser
// control reports, and the page's address carrying the failed address, the status and the
// reason. Addresses and texts are UTF-8 here; the Windows side converts them to and from the
// control's wide strings. Kept free of windows.h so that it is tested and fuzzed natively.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace errorpage {

// The built-in page is an HTML resource (type 23) of the executable under this name; the
// resource script names it the same way.
constexpr char kResourceName[] = "ERROR.HTML";

// The parameters the page receives: the failed address, the status code as StatusText
// writes it and the reason as ReasonText gives it.
constexpr char kUrlParameter[] = "url";
constexpr char kStatusParameter[] = "status";
constexpr char kReasonParameter[] = "reason";
// The built-in page's own texts, which a skin may set: its heading, its retry link, the hint
// shown in place of the link and the label before the status.
constexpr char kTitleParameter[] = "title";
constexpr char kRetryParameter[] = "retry";
constexpr char kHintParameter[] = "hint";
constexpr char kErrorCodeParameter[] = "errorcode";

// What the page shows that the skin sets, in UTF-8: the reason (empty: ReasonText), and the
// page's own texts, each given to the page only when it is not empty.
struct PageTexts {
    std::string reason;
    std::string title, retry, hint, errorCode;
};

// Longer addresses are not navigated reliably (the engine's limit is 2083 characters): the
// parameters are left out, the reason first, to stay within it.
constexpr size_t kMaxAddress = 2048;

// The key of the player's reason for a NavigateError status (an HTTP status code, an
// INET_E_* code or a network error of the system, as an HRESULT or as its plain number): one
// of the error_reason_ keys of skin::TextKeys. An unknown code gives the general reason.
const char* ReasonKey(uint32_t status);

// The built-in reason, in Chinese, for that status: ReasonKey's built-in text. Never empty.
const char* ReasonText(uint32_t status);

// The status as the page and the log show it: HTTP statuses and other plain numbers in
// decimal ("404"), codes with the top bit set (HRESULTs) as "0x800C0005".
std::string StatusText(uint32_t status);

// Whether a status means the navigation was stopped on purpose (E_ABORT): nothing failed, so
// no error page is shown.
bool IsDeliberateStop(uint32_t status);

// Percent-encodes a query or fragment value: every byte except ASCII letters, digits and
// - . _ ~ ! $ * ( ) , ; : @ / ? becomes %XX, so that '&', '=', '#', '+', '%', quotes,
// backslashes, spaces, control characters and non-ASCII bytes never reach the page as
// they are.
std::string EncodeComponent(std::string_view text);

// Undoes EncodeComponent: %XX (either case) becomes its byte; anything else, a lone or
// malformed '%' included, is kept as it is.
std::string DecodeComponent(std::string_view text);

// The address of a resource of the module at `modulePath` (a full path as the system gives
// it) through the engine's resource protocol: "res://<path>/<name>". The path is
// percent-encoded where it would otherwise be misread ('%', '#', '?', spaces and control
// characters); non-ASCII characters are kept.
std::string ResourceAddress(std::string_view modulePath, std::string_view resourceName);

// The file address of a full path, "C:\a b\p.html" -> "file:///C:/a%20b/p.html",
// "\\server\share\p.html" -> "file://server/share/p.html", encoded as ResourceAddress does.
// A path that is neither (relative, or an address already) is returned unchanged.
std::string FileAddress(std::string_view fullPath);

// Whether the text is a drive path ("C:\...", "C:/...") or a UNC path ("\\server\...").
bool IsWindowsPath(std::string_view text);

// Where the page finds its parameters: in the query of a file page, after the '#' of the
// built-in resource page (the resource protocol's addresses have no query).
enum class Carrier { Query, Fragment };

// The page's address with the failure: "<page>?url=...&status=...&reason=..." (or '#'). The
// url parameter is the failed address as the page can navigate to it (a Windows path as a
// file address). Within kMaxAddress: without the reason when all three do not fit; when the
// url does not fit, with the status and the reason only, and the page offers no retry link.
std::string AddressWithFailure(std::string_view pageAddress, Carrier carrier,
                               std::string_view failedUrl, uint32_t status);
// The same with the skin's texts: its reason in place of ReasonText, and the page's texts
// after the failure. With the page's texts the reason always goes along (the url is left out
// first); the page's texts are left out, and the page shows its own, only when even the
// status and the reason do not fit with them.
std::string AddressWithFailure(std::string_view pageAddress, Carrier carrier,
                               std::string_view failedUrl, uint32_t status, const PageTexts& texts);

// Whether two addresses are of the same kind: both of the resource protocol, or both files
// (a file address or a Windows path, which is how the control reports some file
// navigations). The browser uses it to recognise its own navigation to an error page, whose
// address the control may report in another form.
bool SameKind(std::string_view a, std::string_view b);

// The launcher's own status for a page that it does not show but opened in the player's
// browser (a document the operator does not trust, reached by a redirect): customer-defined
// (bit 29), so no system status is ever mistaken for it.
constexpr uint32_t kOpenedInPlayersBrowser = 0xA0000001;

// Whether two error page addresses are the same address in two of the forms the control
// reports: of the same kind, and the same page (its parameters left aside, which the
// control drops for a file page) once escapes are decoded, a file address is read as its
// path, separators are '/' and letters are in one case. Another module's or another file's
// address is never the same.
bool SameAddress(std::string_view a, std::string_view b);

}  // namespace errorpage
