#pragma once
// The configuration keys the launcher reads: the one table of them, with what kind of value
// each holds and which part of the launcher reads it. The readers, the log's report of keys
// it does not know, the skin checker and the operator guide's tables all follow it (tests
// compare the keys the windows ask for and the guide's tables with it).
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

// Who reads a key.
enum class Reader {
    Login,     // the login window
    Game,      // the game window
    Browsers,  // the browsers of either window: trust, the error page
    Launcher,  // the launcher as a whole: the log, the scale
};

struct KeyInfo {
    std::string name;
    ValueKind kind;
    Reader reader;
};

// The keys of a complete skin, in the order in which the windows ask for them.
const std::vector<KeyInfo>& KnownKeys();

// Keys the launcher reads when they are there; a skin without them is complete:
// log_level (off, error, info or debug: how much the log records; Text here, its value is not
// checked), error_page (a page of the operator's shown in place of the built-in error
// page), scale (the skin's scale; absent or empty is unscaled) and every key of TextKeys.
const std::vector<KeyInfo>& OptionalKeys();

// The launcher's own texts that a skin may replace, each under a key of its own: absent or
// empty, the key leaves the built-in text. They are shown in UTF-16 as config.xml writes
// them, whatever the ANSI code page.
struct TextKey {
    const char* name;
    Reader reader;
    const char* builtIn;  // UTF-8
};
const std::vector<TextKey>& TextKeys();

// The built-in text of a key of TextKeys (UTF-8); nullptr for any other name.
const char* BuiltInText(const std::string& name);

// The kind of a known or optional key; false for a key the launcher never reads.
bool FindKey(const std::string& name, ValueKind& kind);

// A skinned button: its rectangle keys, its three image keys and its optional focus image key.
struct ButtonKeys {
    std::string prefix;  // e.g. "login_closebtn", "game_paybtn"
    std::string width, height;
    std::string images[3];  // normal, down, over
    std::string focus;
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
