#include "app/portable/ConfigKeys.h"

#include <algorithm>
#include <cctype>

namespace skin {

namespace {

const char* const kGameButtons[] = {"refreshbtn", "cachebtn", "closebtn", "winbtn",   "minibtn",
                                    "traybtn",    "paybtn",   "webbtn",   "forumbtn", "servicebtn"};

// The order of the rectangle keys follows the order in which the layout places them.
const char* const kLayoutOrder[] = {"closebtn",   "winbtn",     "minibtn",  "traybtn", "cachebtn",
                                    "refreshbtn", "servicebtn", "forumbtn", "webbtn",  "paybtn"};

std::vector<KeyInfo> BuildKeys() {
    std::vector<KeyInfo> keys;
    Reader reader = Reader::Login;
    auto add = [&](const std::string& name, ValueKind kind) {
        keys.push_back({name, kind, reader});
    };
    add("login_bg", ValueKind::Background);
    add("login_url", ValueKind::Url);
    for (const char* part : {"posx", "posy", "width", "height"})
        add(std::string("login_browserctrl_") + part, ValueKind::Integer);
    for (const char* button : {"login_minibtn", "login_closebtn"}) {
        for (const char* part : {"posx", "posy", "width", "height"})
            add(std::string(button) + "_" + part, ValueKind::Integer);
        for (const char* state : {"normal", "down", "over"})
            add(std::string(button) + "_" + state, ValueKind::Bitmap);
    }
    reader = Reader::Game;
    add("game_bg", ValueKind::Bitmap);
    add("game_title", ValueKind::Text);
    for (const char* part : {"r", "g", "b", "posx", "posy"})
        add(std::string("game_title_") + part, ValueKind::Integer);
    add("game_gamepic_posx", ValueKind::Integer);
    add("game_gamepic_posy", ValueKind::Integer);
    add("game_gamepic_normal", ValueKind::Picture);
    for (const char* button : kGameButtons) {
        for (const char* state : {"normal", "down", "over"})
            add(std::string("game_") + button + "_" + state, ValueKind::Bitmap);
        add(std::string("game_") + button + "_tips", ValueKind::Text);
    }
    for (const char* button : kLayoutOrder)
        for (const char* part : {"posx", "posy", "width", "height"})
            add(std::string("game_") + button + "_" + part, ValueKind::Integer);
    for (const char* button : {"paybtn", "webbtn", "servicebtn", "forumbtn"})
        add(std::string("game_") + button + "_url", ValueKind::Url);
    add("game_closebtn_callbacktips", ValueKind::Text);
    reader = Reader::Browsers;
    add("trusted_hosts", ValueKind::HostList);
    return keys;
}

std::vector<ButtonKeys> BuildButtons() {
    std::vector<ButtonKeys> buttons;
    auto add = [&buttons](const std::string& prefix) {
        buttons.push_back({prefix,
                           prefix + "_width",
                           prefix + "_height",
                           {prefix + "_normal", prefix + "_down", prefix + "_over"},
                           prefix + "_focus"});
    };
    add("login_minibtn");
    add("login_closebtn");
    for (const char* button : kGameButtons) add(std::string("game_") + button);
    return buttons;
}

}  // namespace

const std::vector<KeyInfo>& KnownKeys() {
    static const std::vector<KeyInfo> keys = BuildKeys();
    return keys;
}

namespace {

// Accessibility: each skinned button's face while it has the keyboard's focus, and its name
// for screen readers while its tool tip is empty.
void AddAccessibilityKeys(std::vector<KeyInfo>& keys) {
    for (const ButtonKeys& button : SkinButtons()) {
        const Reader reader = button.prefix.rfind("login_", 0) == 0 ? Reader::Login : Reader::Game;
        keys.push_back({button.focus, ValueKind::Bitmap, reader});
        keys.push_back({button.prefix + "_name", ValueKind::Text, reader});
    }
}

}  // namespace

const std::vector<KeyInfo>& OptionalKeys() {
    static const std::vector<KeyInfo> keys = [] {
        std::vector<KeyInfo> keys = {{"log_level", ValueKind::Text, Reader::Launcher},
                                     {"error_page", ValueKind::Page, Reader::Browsers},
                                     {"scale", ValueKind::Scale, Reader::Launcher}};
        AddAccessibilityKeys(keys);
        return keys;
    }();
    return keys;
}

bool FindKey(const std::string& name, ValueKind& kind) {
    for (const auto* keys : {&KnownKeys(), &OptionalKeys()}) {
        for (const KeyInfo& key : *keys) {
            if (key.name == name) {
                kind = key.kind;
                return true;
            }
        }
    }
    return false;
}

const std::vector<ButtonKeys>& SkinButtons() {
    static const std::vector<ButtonKeys> buttons = BuildButtons();
    return buttons;
}

size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string NearestKey(const std::string& name) {
    // Compared without case so that a misspelling in capitals still finds its key.
    const std::string lowered = Lower(name);
    std::string best;
    size_t bestDistance = 0;
    for (const auto* keys : {&KnownKeys(), &OptionalKeys()}) {
        for (const KeyInfo& key : *keys) {
            const size_t distance = EditDistance(lowered, key.name);
            if (best.empty() || distance < bestDistance) {
                best = key.name;
                bestDistance = distance;
            }
        }
    }
    // More than a third of the name changed is a different word, not a typo.
    const size_t limit = std::max<size_t>(2, name.size() / 3);
    return bestDistance <= limit ? best : std::string();
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace skin
