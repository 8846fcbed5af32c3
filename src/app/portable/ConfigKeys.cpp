/*
 * Builds the tables of configuration keys and answers lookups over them. KnownKeys comes from
 * BuildKeys, while OptionalKeys joins three fixed keys with the focus and name keys derived from
 * SkinButtons and with the keys of TextKeys. FindKey and NearestKey walk both lists, known keys
 * first, so a key added to a table is found by both. Each list is a function-local static filled
 * on first use, which lets OptionalKeys call the other two while it is being built; a call back
 * the other way would make the initialisation recursive.
 */
#include "app/portable/ConfigKeys.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace skin {

namespace {

// Names the same ten buttons as kLayoutOrder, in another order. This array yields the image and
// tip keys and the entries of SkinButtons, the other one the rectangle keys, so a button added to
// one alone would lack half of its keys.
const char* const kGameButtons[] = {"refreshbtn", "cachebtn", "closebtn", "winbtn",   "minibtn",
                                    "traybtn",    "paybtn",   "webbtn",   "forumbtn", "servicebtn"};

// The order of the rectangle keys follows the order in which the layout places them.
const char* const kLayoutOrder[] = {"closebtn",   "winbtn",     "minibtn",  "traybtn", "cachebtn",
                                    "refreshbtn", "servicebtn", "forumbtn", "webbtn",  "paybtn"};

std::vector<KeyInfo> BuildKeys() {
    std::vector<KeyInfo> keys;
    // `add` captures this by reference: each assignment below sets the reader of the keys added
    // after it, up to the next assignment. Moving an `add` across one of them changes who is said
    // to read the key.
    Reader reader = Reader::Login;
    auto add = [&](const std::string& name, ValueKind kind) {
        keys.push_back({name, kind, reader});
    };
    add("login_bg", ValueKind::Background);
    add("login_url", ValueKind::Url);
    for (const char* part : {"posx", "posy", "width", "height"})
        add(std::string("login_browserctrl_") + part, ValueKind::Integer);
    // Seven keys for each button, from login_minibtn_posx to login_minibtn_height and then
    // login_minibtn_normal, _down and _over. Their tips are not here but in TextKeys, since they
    // have built-in texts.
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
    // Four keys for each button, such as game_paybtn_normal, _down, _over and _tips. The
    // rectangles need a loop of their own below because they come in a different button order.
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
    // Part of a complete skin, unlike login_closebtn_callbacktips, which is optional and has a
    // built-in text in TextKeys.
    add("game_closebtn_callbacktips", ValueKind::Text);
    reader = Reader::Browsers;
    add("trusted_hosts", ValueKind::HostList);
    return keys;
}

std::vector<ButtonKeys> BuildButtons() {
    std::vector<ButtonKeys> buttons;
    auto add = [&buttons](const std::string& prefix) {
        // The braces fill ButtonKeys by position, so this order must follow its members: prefix,
        // width, height, the three images, focus.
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
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test: "login_closebtn" gives 0 and Reader::Login, "game_paybtn" gives npos and
        // Reader::Game.
        const Reader reader = button.prefix.rfind("login_", 0) == 0 ? Reader::Login : Reader::Game;
        keys.push_back({button.focus, ValueKind::Bitmap, reader});
        keys.push_back({button.prefix + "_name", ValueKind::Text, reader});
    }
}

}  // namespace

const std::vector<KeyInfo>& OptionalKeys() {
    static const std::vector<KeyInfo> keys = [] {
        // This local `keys` hides the static one still being initialised. Filling it inside a
        // lambda lets the static be const although it is put together in several steps.
        std::vector<KeyInfo> keys = {{"log_level", ValueKind::Text, Reader::Launcher},
                                     {"error_page", ValueKind::Page, Reader::Browsers},
                                     {"scale", ValueKind::Scale, Reader::Launcher}};
        AddAccessibilityKeys(keys);
        // Each replaceable text becomes an optional key too, so a new row in TextKeys needs no
        // second entry here.
        for (const TextKey& text : TextKeys())
            keys.push_back({text.name, ValueKind::Text, text.reader});
        return keys;
    }();
    return keys;
}

// The launcher's own texts, by window: the key, its reader and the text shown without it.
const std::vector<TextKey>& TextKeys() {
    static const TextKey kTexts[] = {
        // The caption of every question and notice of both windows and of the client notice.
        {"message_caption", Reader::Launcher, "提示"},
        {"login_minibtn_tips", Reader::Login, "MiniWindow"},
        {"login_closebtn_tips", Reader::Login, "closewindow"},
        {"login_closebtn_callbacktips", Reader::Login, "此操作将退去游戏 ，是否继续？"},
        {"game_cachebtn_callbacktips", Reader::Game, "确定清空缓存吗?"},
        {"game_cachebtn_donetips", Reader::Game, "清空完成"},
        {"game_cachebtn_donecaption", Reader::Game, "Done"},
        {"game_trayicon_tips", Reader::Game, "Tavilo网络"},
        {"game_traymenu_close", Reader::Game, "关闭"},
        {"game_traymenu_open", Reader::Game, "打开"},
        // When the game client cannot be started: the first line, the labels of the program and
        // of the reason, and the word before the system's error number.
        {"client_notice", Reader::Browsers, "无法启动游戏客户端。"},
        {"client_notice_program", Reader::Browsers, "程序："},
        {"client_notice_reason", Reader::Browsers, "原因："},
        {"client_notice_errorcode", Reader::Browsers, "错误代码"},
        // The built-in error page's own texts: its heading (and title), its retry link, the hint
        // shown in place of the link, and the label before the status.
        {"error_page_title", Reader::Browsers, "页面无法打开"},
        {"error_page_retry", Reader::Browsers, "重试"},
        {"error_page_hint", Reader::Browsers, "请按 F5 键重试。"},
        {"error_page_errorcode", Reader::Browsers, "错误代码："},
        // The player's one-line reasons, for either error page (errorpage::ReasonKey).
        {"error_reason_noconnection", Reader::Browsers, "无法连接到服务器，请检查网络连接。"},
        {"error_reason_servernotfound", Reader::Browsers,
         "找不到服务器，请检查网络连接或稍后再试。"},
        {"error_reason_timedout", Reader::Browsers, "连接服务器超时，请稍后再试。"},
        {"error_reason_connectionlost", Reader::Browsers, "网络连接中断，请重试。"},
        {"error_reason_nodata", Reader::Browsers, "服务器没有返回数据，请稍后再试。"},
        {"error_reason_servererror", Reader::Browsers, "服务器出错，请稍后再试。"},
        {"error_reason_serverbusy", Reader::Browsers, "服务器繁忙，请稍后再试。"},
        {"error_reason_notfound", Reader::Browsers, "页面不存在。"},
        {"error_reason_forbidden", Reader::Browsers, "服务器拒绝了访问。"},
        {"error_reason_authentication", Reader::Browsers, "服务器要求身份验证。"},
        {"error_reason_badrequest", Reader::Browsers, "服务器无法处理该请求。"},
        {"error_reason_badaddress", Reader::Browsers, "页面地址无效。"},
        {"error_reason_redirect", Reader::Browsers, "页面跳转失败，请稍后再试。"},
        {"error_reason_security", Reader::Browsers, "安全连接失败，请检查系统时间或稍后再试。"},
        {"error_reason_cannotshow", Reader::Browsers, "无法显示该页面的内容。"},
        {"error_reason_general", Reader::Browsers, "页面无法打开，请稍后再试。"},
        {"error_reason_openedelsewhere", Reader::Browsers,
         "该页面不在受信任的网站之列，已在您的浏览器中打开。"},
    };
    // Copying a row copies only its pointers. They point at string literals, which last as long as
    // the program, so a name or text taken from the list stays valid.
    static const std::vector<TextKey> texts(std::begin(kTexts), std::end(kTexts));
    return texts;
}

// The match is exact, case included. A text key of KnownKeys, such as game_title, has no row in
// TextKeys and gives nullptr.
const char* BuiltInText(const std::string& name) {
    for (const TextKey& text : TextKeys())
        if (name == text.name) return text.builtIn;
    return nullptr;
}

// On false, `kind` keeps the caller's value. The comparison respects case, so "Scale" is not found
// here although NearestKey would offer "scale" for it.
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
    // One row of the distance table is enough: before pass i, row[j] holds the distance from the
    // first i - 1 bytes of `a` to the first j bytes of `b`. The start values are the j insertions
    // that turn an empty string into those bytes.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] has to be saved before it is overwritten, as it is the diagonal of
            // the next column. For "ab" against "b" the row goes from 0 1 to 1 1 and then 2 1, so
            // the distance is 1: one deletion.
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
            // The strict comparison keeps the first of equally near keys, so a known key wins a
            // tie against an optional one. The empty `best` lets the first key in whatever its
            // distance.
            if (best.empty() || distance < bestDistance) {
                best = key.name;
                bestDistance = distance;
            }
        }
    }
    // More than a third of the name changed is a different word, not a typo.
    const size_t limit = std::max<size_t>(2, name.size() / 3);
    // The floor of 2 lets short names differ by two bytes: "scal" has a limit of 2, a name of 18
    // bytes one of 6. An empty name is 5 away from "scale", the shortest key, and so gets no
    // suggestion.
    return bestDistance <= limit ? best : std::string();
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, and the bytes of UTF-8 text are
    // negative where char is signed, hence the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace skin
