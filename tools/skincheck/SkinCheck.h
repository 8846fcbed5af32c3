#pragma once
// Checking a skin as the launcher would read it: which keys are missing, misspelt or
// unusable, and which images will not show the way the operator expects.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/portable/ImageHeader.h"
#include "browser/portable/TrustedHosts.h"
#include "tools/skincheck/LoginPage.h"

namespace skin {

struct Finding {
    std::string key;         // the key concerned ("" for the file as a whole)
    std::string kind;        // short, stable word: missing, empty, case, unknown, ...
    std::string message;     // one sentence for a person
    std::string suggestion;  // the nearest known key, when there is one
};

// The problem of a PNG whose header is sound but whose pixels do not decode.
constexpr const char* kUndecodablePixels = "its pixel data cannot be decoded";

// What the checker learns about an image file of the data folder.
struct ImageProbe {
    enum class State { Found, Missing, Unreadable } state = State::Missing;
    ImageHeader header;
    // What the launcher reads of the file before it loads it (ReadImageExtent): an image it
    // refuses (Refusal) is never loaded, whatever the header says.
    ImageExtent extent;
    // For a PNG with an alpha channel: set when the pixel data was decoded and scanned; when it
    // cannot be, the tools mark the header invalid with kUndecodablePixels.
    bool alphaScanned = false;
    bool alphaHasTransparentPixel = false;
};

// What the checker learns about a page file of the data folder (the operator's error page).
struct PageProbe {
    enum class State { Found, Missing, Unreadable } state = State::Missing;
    std::string head;  // the file's first bytes, up to kPageHead
};
constexpr size_t kPageHead = 65536;

struct CheckEnvironment {
    // True when the ANSI code page of the player's system can show this UTF-8 text.
    std::function<bool(const std::string& utf8)> representable;
    // Looks at data/<name>; the login background and the icon come through here too.
    std::function<ImageProbe(const std::string& name)> probeImage;
    // Looks at data/<name> for a page.
    std::function<PageProbe(const std::string& name)> probePage;
    // The public suffix list, where the checker has one.
    trust::PublicSuffixTest isPublicSuffix = nullptr;
};

struct Entry {
    std::string name;
    std::string value;
    int line = 0;  // 0 when the reader cannot tell
};

// The findings, in report order; `page`, when given, receives where the login page shows.
std::vector<Finding> CheckSkin(const std::vector<Entry>& entries, const CheckEnvironment& env,
                               LoginPagePlace* page = nullptr);

// The file as a whole: a config.xml larger than the launcher reads gives the one finding
// (kind "too-large"), as the launcher refuses it before looking inside. Empty otherwise.
std::vector<Finding> CheckConfigSize(uint64_t bytes);

// The report for a person, one finding per line, and the same as a JSON document; with
// `page`, the report says where the login page shows.
std::string FormatText(const std::string& file, const std::vector<Finding>& findings,
                       const LoginPagePlace* page = nullptr);
std::string FormatJson(const std::string& file, const std::vector<Finding>& findings,
                       const LoginPagePlace* page = nullptr);

// A status-2 report: the file (empty when there is none) and why it was not checked.
std::string FormatJsonError(const std::string& file, const std::string& why);

// A JSON string literal with the quotes (control characters escaped, UTF-8 kept).
std::string JsonString(const std::string& text);

}  // namespace skin
