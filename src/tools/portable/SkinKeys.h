#pragma once
// The configuration keys the launcher reads, with what kind of value each one holds.
#include <string>
#include <vector>

namespace skin {

enum class ValueKind {
    Url,         // opened by the browser or by the shell
    Integer,     // position, size or colour component
    Text,        // shown to the player: title, tool tip, question
    Bitmap,      // a BMP file in data\, loaded as a bitmap (buttons, game background)
    Background,  // the login background: any format the image library reads, alpha = shape
    Picture,     // the game picture: a format the OLE picture decoder reads
    Page,        // an HTML page in data\, opened by the browser as a file
    HostList,    // host patterns of the pages the launcher trusts
    Scale,       // the skin's scale: a percentage from 100 to 300, or auto
};

struct KeyInfo {
    std::string name;
    ValueKind kind;
};

// The keys of a complete skin, in the order in which the windows ask for them.
const std::vector<KeyInfo>& KnownKeys();

// Keys the launcher reads when they are there; a skin without them is complete:
// log_level (off, error, info or debug: how much the log records; Text here, its value is not
// checked), error_page (a page of the operator's shown in place of the built-in error
// page) and scale (the skin's scale; absent or empty is unscaled).
const std::vector<KeyInfo>& OptionalKeys();

// The kind of a known or optional key; false for a key the launcher never reads.
bool FindKey(const std::string& name, ValueKind& kind);

// A skinned button: its rectangle keys and its three image keys.
struct ButtonKeys {
    std::string prefix;  // e.g. "login_closebtn", "game_paybtn"
    std::string width, height;
    std::string images[3];  // normal, down, over
};
const std::vector<ButtonKeys>& SkinButtons();

// Levenshtein distance between two byte strings.
size_t EditDistance(const std::string& a, const std::string& b);

// The known key nearest to an unknown name; empty when nothing is close enough to be
// a plausible misspelling.
std::string NearestKey(const std::string& name);

// ASCII letters in lower case; other bytes unchanged.
std::string Lower(std::string text);

}  // namespace skin
