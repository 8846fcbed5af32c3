/*
 * Compares a skin's configured values with what the launcher does with them, collects the
 * differences as findings and formats these as text or JSON. CheckSkin runs a Checker, which first
 * gathers the entries into a table, then checks the values by kind, and then compares positions
 * and sizes with the images probed on the way. Images, the error page and the code page are
 * reached through callbacks in the environment; a check whose callback is not set is skipped. The
 * formatters need only the findings and the page placement, so they also serve the result of
 * CheckConfigSize.
 */
#include "tools/skincheck/SkinCheck.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>

#include "app/portable/ConfigFile.h"
#include "app/portable/Scale.h"
#include "app/portable/Values.h"
#include "browser/portable/TrustedHosts.h"
#include "app/portable/ConfigKeys.h"

namespace skin {

namespace {

// Text of nothing but white space gives an empty string, because the first loop runs to the end
// and the second then has nothing left. The casts matter: isspace is undefined for a negative
// char, which a UTF-8 byte can be.
std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Whether the text is nothing more than a signed decimal integer between white space.
bool IsPlainInteger(const std::string& text) {
    const std::string number = Trim(text);
    // A leading sign is skipped once, and at least one digit must follow it: " -12 " passes, while
    // "+", "12px" and an empty text do not.
    const size_t digits = !number.empty() && (number[0] == '+' || number[0] == '-') ? 1 : 0;
    return number.size() > digits && std::all_of(number.begin() + digits, number.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// Completes a message that has already named the trouble, such as "not defined: ", so each text is
// a clause without a capital or a full stop. A new ValueKind needs its case here, or its messages
// end after the colon.
const char* Consequence(ValueKind kind) {
    switch (kind) {
        case ValueKind::Url:
            return "the address is empty";
        case ValueKind::Integer:
            return "it reads as 0";
        case ValueKind::Text:
            return "nothing is shown";
        case ValueKind::Bitmap:
            return "no image loads";
        case ValueKind::Background:
            return "the login window has no background and no shape";
        case ValueKind::Picture:
            return "no picture is shown";
        case ValueKind::Page:
            return "the built-in error page is shown";
        case ValueKind::HostList:
            return "every page is trusted";
        case ValueKind::Scale:
            return "the skin is shown unscaled";
    }
    return "";
}

// The tray keeps a tip of 128 UTF-16 units with its terminating zero.
constexpr size_t kTrayTipLength = 127;

// The UTF-16 units of a UTF-8 text: one per character, two beyond U+FFFF (lead bytes F0-F7).
size_t Utf16Length(const std::string& utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) {
        // Continuation bytes (10xxxxxx) add nothing, so C3 A9 counts 1, and F0 9F 98 80 counts 1
        // here and 1 more below: the two halves of a surrogate pair.
        if ((c & 0xC0) != 0x80) ++units;
        if (c >= 0xF0) ++units;
    }
    return units;
}

std::string Size(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// One object serves one run: its tables and findings start empty and are never cleared, so a
// second Run would add to the results of the first.
class Checker {
  public:
    Checker(const std::vector<Entry>& entries, const CheckEnvironment& env)
        : m_entries(entries), m_env(env) {}

    std::vector<Finding> Run(LoginPagePlace* page) {
        // The order matters. Names fills the table that the later steps read values from and the
        // set of case variants that Known consults; Known and Optional then store the image probes
        // that LoginPage and Button look up. Run earlier, those two would find no image sizes and
        // compare nothing.
        Names();
        for (const KeyInfo& key : KnownKeys()) Known(key);
        for (const KeyInfo& key : OptionalKeys()) Optional(key);
        LoginPage(page);
        for (const ButtonKeys& button : SkinButtons()) Button(button);
        ErrorPage();
        Icon();
        return m_findings;
    }

  private:
    void Add(const std::string& key, const char* kind, const std::string& message,
             const std::string& suggestion = std::string()) {
        // The log note depends on the key and the kind alone, so the spelling of a kind is part of
        // the behaviour: renaming one here without changing LogNote drops its note.
        m_findings.push_back({key, kind, message + LogNote(key, kind), suggestion});
    }

    // The findings the launcher's own log shows when it runs with the skin: the keys it does
    // not know, and the images of keys that do not load (the icon only when it is too large).
    static std::string LogNote(const std::string& key, const std::string& kind) {
        const bool image =
            kind == "image-missing" || kind == "image-unreadable" || kind == "image-format";
        // The backslash singles out the icon, whose findings carry the key data\main.ico. A
        // missing icon therefore gets no note, while one that is too large does.
        if ((image && key.find('\\') == std::string::npos) || kind == "image-too-large" ||
            kind == "unknown" || kind == "case")
            return " (at run time the launcher's log names it too)";
        return std::string();
    }

    // Duplicates, other case and unknown names, in document order.
    void Names() {
        std::map<std::string, int> firstLine;
        std::set<std::string> reported;
        for (const Entry& entry : m_entries) {
            auto seen = firstLine.find(entry.name);
            if (seen != firstLine.end()) {
                // A reader that cannot tell lines (the system's parser) gives line 0.
                Add(entry.name, "duplicate",
                    entry.line > 0 && seen->second > 0
                        ? "defined again on line " + std::to_string(entry.line) +
                              " (first on line " + std::to_string(seen->second) +
                              "); the last value counts"
                        : std::string("defined more than once; the last value counts"));
            } else {
                firstLine[entry.name] = entry.line;
            }
            // Assigned for repeated names as well, so the value left at the end is that of the
            // last definition, as the duplicate message says.
            m_values[entry.name] = entry.value;
            ValueKind kind;
            // FindKey needs somewhere to put the kind, but only its answer counts here. The
            // insertion runs only for names that are not known, so a misspelt key is reported once
            // however often it occurs, while each repetition still gets its duplicate finding.
            if (FindKey(entry.name, kind) || !reported.insert(entry.name).second) continue;
            const std::string lowered = Lower(entry.name);
            if (FindKey(lowered, kind)) {
                // Remembered so that Known does not report the same key again as missing: the case
                // finding already says that it is not defined.
                m_caseVariants.insert(lowered);
                Add(entry.name, "case",
                    "key names are case-sensitive: this does not define " + lowered, lowered);
                continue;
            }
            // An empty result means that there is no near name; the finding then carries no
            // suggestion and the message asks no question.
            const std::string nearest = NearestKey(entry.name);
            Add(entry.name, "unknown",
                nearest.empty()
                    ? "the launcher reads no key of this name"
                    : "the launcher reads no key of this name; did you mean " + nearest + "?",
                nearest);
        }
    }

    // Null means that the key is not defined, which is different from defined empty. The pointer
    // leads into m_values and stays good for the rest of the run, since only Names changes that
    // table.
    const std::string* Value(const std::string& key) const {
        auto found = m_values.find(key);
        return found == m_values.end() ? nullptr : &found->second;
    }

    void Known(const KeyInfo& key) {
        const std::string* value = Value(key.name);
        // Handled before the tests for missing and empty, because a list that is absent and one
        // that is empty both go to Trust as an empty text and get its finding instead of the
        // general ones.
        if (key.kind == ValueKind::HostList) {
            Trust(key.name, value ? *value : std::string());
            return;
        }
        if (!value) {
            if (!m_caseVariants.count(key.name))
                Add(key.name, "missing", std::string("not defined: ") + Consequence(key.kind));
            return;
        }
        if (value->empty()) {
            Add(key.name, "empty", std::string("defined empty: ") + Consequence(key.kind));
            return;
        }
        // Does not end the check: the value still goes to the test for its kind, so one key can
        // get both a code page finding and, for example, an image finding.
        if (m_env.representable && !m_env.representable(*value)) {
            Add(key.name, "codepage",
                key.kind == ValueKind::Text
                    ? "the system's ANSI code page cannot show some of these characters; they "
                      "appear as '?'"
                    : "holds characters the system's ANSI code page lacks; the launcher reads "
                      "'?' in their place");
        }
        switch (key.kind) {
            case ValueKind::Integer:
                Integer(key.name, *value);
                break;
            case ValueKind::Url:
                Url(key.name, *value);
                break;
            case ValueKind::Bitmap:
            case ValueKind::Background:
            case ValueKind::Picture:
                Image(key.name, key.kind, *value);
                break;
            // Nothing further is checked for these here: a text has no format to break, the error
            // page has its own step, and a host list has left this method above.
            case ValueKind::Text:
            case ValueKind::Page:
            case ValueKind::HostList:
            case ValueKind::Scale:
                break;
        }
    }

    // Absent or empty is what the launcher does without them; only a value is checked. Texts
    // are shown as the file writes them, so their characters need no check.
    void Optional(const KeyInfo& key) {
        const std::string* value = Value(key.name);
        // Blank counts as absent here, whereas Known reports an empty value. The tip below is
        // measured after trimming, so white space around it does not use up the 127 units.
        if (!value || Trim(*value).empty()) return;
        if (key.kind == ValueKind::Bitmap) Image(key.name, key.kind, *value);
        if (key.name == "game_trayicon_tips" && Utf16Length(Trim(*value)) > kTrayTipLength)
            Add(key.name, "too-long",
                "the tray icon shows only the first " + std::to_string(kTrayTipLength) +
                    " characters of its tip; the rest is cut");
        // ParseSetting gets the value as configured, and the message quotes the same text, so the
        // operator can find it in the file.
        if (key.kind == ValueKind::Scale &&
            scale::ParseSetting(*value).kind == scale::Setting::Kind::Invalid)
            Add(key.name, "scale",
                "\"" + *value +
                    "\" is not a scale: write a whole percentage from 100 to 300, or auto; " +
                    Consequence(key.kind));
    }

    void Integer(const std::string& key, const std::string& value) {
        // Converted before the test because the message shows what the launcher makes of a text
        // that is not a plain number.
        const int number = values::ToInt(value);
        if (!IsPlainInteger(value)) {
            Add(key, "integer",
                "\"" + value + "\" is not a plain number; the launcher reads " +
                    std::to_string(number));
            // The range checks are left out for such a text; they would judge a number the
            // operator did not write.
            return;
        }
        const bool colour = key == "game_title_r" || key == "game_title_g" || key == "game_title_b";
        if (colour && (number < 0 || number > 255))
            Add(key, "range", "a colour component runs from 0 to 255, not " + value);
        // The length test keeps both subtractions from wrapping: more than 6 characters means at
        // least 7, enough for "_height". Without it a short key would give a huge offset and
        // compare would throw.
        const bool size = key.size() > 6 && (key.compare(key.size() - 6, 6, "_width") == 0 ||
                                             key.compare(key.size() - 7, 7, "_height") == 0);
        // Zero passes here. What it does to the page or to a button is reported by LoginPage and
        // Button, which know both sides.
        if (size && number < 0) Add(key, "range", "a size cannot be negative");
    }

    void Url(const std::string& key, const std::string& value) {
        const std::string lowered = Lower(Trim(value));
        if (lowered.compare(0, 7, "http://") != 0 && lowered.compare(0, 8, "https://") != 0)
            Add(key, "url", "\"" + value + "\" is not an http or https address");
    }

    // Without a list every page the launcher shows may drive it; with one, the login page
    // must be on it.
    void Trust(const std::string& key, const std::string& text) {
        std::vector<trust::BadEntry> bad;
        const trust::HostList list = trust::ParseHostList(text, &bad, m_env.isPublicSuffix);
        // When no list is set this one finding stands alone: bad entries are not listed, and the
        // login address is not matched against anything.
        if (!list.set) {
            Add(key, "no-trust",
                "not set: any page the launcher shows, from whatever address, can run the page "
                "commands, open the game window and start the game client; list the hosts of "
                "your login and game pages");
            return;
        }
        for (const trust::BadEntry& entry : bad)
            Add(key, "trust-entry",
                "\"" + entry.entry + "\": " + entry.why + "; this entry trusts nothing");
        const std::string* login = Value("login_url");
        const std::string address = login ? Trim(*login) : std::string();
        // Only an address that is there can be matched; an absent or blank one is no trust
        // finding.
        if (!address.empty() && !trust::Matches(list, address))
            Add("login_url", "not-trusted",
                "the login page's address is not in trusted_hosts: the launcher opens it in the "
                "player's browser instead of the login window");
    }

    // Loads as the launcher would: bitmaps through the bitmap loader (BMP only), the login
    // background through the image library, the game picture through the picture decoder.
    const ImageProbe* Image(const std::string& key, ValueKind kind, const std::string& value) {
        if (!m_env.probeImage) return nullptr;
        // Stored under the key before the verdict, so a refused image is in the table too. Later
        // steps must therefore ask Loads before they use its size.
        ImageProbe& probe = m_probes[key];
        probe = m_env.probeImage(value);
        const std::string where = values::ImagePath(value);
        if (probe.state == ImageProbe::State::Missing) {
            Add(key, "image-missing", where + " does not exist");
            return nullptr;
        }
        if (probe.state == ImageProbe::State::Unreadable) {
            Add(key, "image-unreadable", where + " cannot be read");
            return nullptr;
        }
        // The checks run from the broadest to the narrowest and stop at the first that fails:
        // found, readable, within the pixel limit, known format, accepted format, undamaged. An
        // oversized image of a wrong format is thus reported only as too large.
        if (AbovePixelLimit(probe.extent)) {
            Add(key, "image-too-large",
                where + " is " + Refusal(probe.extent) +
                    ", so it is not loaded: " + Consequence(kind));
            return nullptr;
        }
        const ImageHeader& h = probe.header;
        if (h.format == ImageFormat::Unknown) {
            Add(key, "image-format", where + ": " + h.problem);
            return nullptr;
        }
        bool accepted = false;
        const char* wanted = "";
        // A background passes in any format that was recognised above, a picture in any but PNG. A
        // kind not listed leaves accepted false, so a new image kind must be added here or all its
        // images are refused.
        switch (kind) {
            case ValueKind::Bitmap:
                accepted = h.format == ImageFormat::Bmp;
                wanted = "a BMP file";
                break;
            case ValueKind::Background:
                accepted = true;
                break;
            case ValueKind::Picture:
                accepted = h.format != ImageFormat::Png;
                wanted = "a GIF, BMP, JPEG or ICO file";
                break;
            default:
                break;
        }
        if (!accepted) {
            Add(key, "image-format",
                where + " is " + FormatName(h.format) + ", but this image loads only from " +
                    wanted);
            return nullptr;
        }
        // Either source of damage is enough. The reason found with the extent goes first in the
        // message, and the header's is used when there is none.
        if (!h.valid || probe.extent.damage) {
            Add(key, "image-damaged",
                where + " is a damaged " + FormatName(h.format) + ": " +
                    (probe.extent.damage ? probe.extent.damage : h.problem));
            return nullptr;
        }
        // Reached only by a sound background, so the transparency finding never comes on top of a
        // refusal.
        if (kind == ValueKind::Background) Shape(key, probe);
        return &probe;
    }

    // Found, sound, and not refused by the launcher.
    static bool Loads(const ImageProbe& probe) {
        // Does not look at which format a key accepts; Button therefore tests for BMP itself.
        return probe.state == ImageProbe::State::Found && probe.header.valid &&
               Refusal(probe.extent).empty();
    }

    void Shape(const std::string& key, const ImageProbe& probe) {
        const Transparency t = probe.header.transparency;
        // When the header leaves transparency open, the pixels decide, but only if they were
        // scanned. Unknown and not scanned gives no finding, since nothing is proved.
        const bool none =
            t == Transparency::None ||
            (t == Transparency::Unknown && probe.alphaScanned && !probe.alphaHasTransparentPixel);
        if (none)
            Add(key, "no-transparency",
                "the login background has no transparent pixel, so the login window is a plain "
                "rectangle");
    }

    // A key that is not defined counts as 0, the value that Consequence names for a missing
    // integer.
    int Number(const std::string& key) const {
        const std::string* text = Value(key);
        return text ? values::ToInt(*text) : 0;
    }

    // Where the page shows, and what keeps it from showing as the operator may expect.
    void LoginPage(LoginPagePlace* out) {
        // Negative sizes tell PlaceLoginPage that the image is not known. They stay so when the
        // background was not probed or does not load, and the page is then not cut by an image.
        int imageWidth = -1, imageHeight = -1;
        auto background = m_probes.find("login_bg");
        if (background != m_probes.end() && Loads(background->second)) {
            imageWidth = background->second.header.width;
            imageHeight = background->second.header.height;
        }
        const LoginPagePlace place =
            PlaceLoginPage(Number("login_browserctrl_posx"), Number("login_browserctrl_posy"),
                           Number("login_browserctrl_width"), Number("login_browserctrl_height"),
                           imageWidth, imageHeight);
        // Written before any finding can end the method, so the caller gets the placement even
        // when nothing of the page shows.
        if (out) *out = place;
        const std::string key = "login_browserctrl";
        // Two causes look alike here and beyondImage tells them apart. A host 20 wide at 0 ends
        // where the page begins, so nothing is left; a page starting at 1020 over an image 900
        // wide is cut away by the image instead.
        if (place.visible.Empty()) {
            Add(key, "invisible",
                place.beyondImage
                    ? "the login page lies outside the background image, so it cannot be seen"
                    : "nothing of the login page shows: it starts 20 px right of and below the "
                      "rectangle's top-left corner, so login_browserctrl_width and "
                      "login_browserctrl_height must be more than 20");
            return;
        }
        // With the default window the page ends 1200 - 50 = 1150 right of and 975 - 200 = 775
        // below the corner, so a rectangle 1200 wide has 50 pixels without page. This finding and
        // the next can both appear.
        if (place.beyondPage)
            Add(key, "page-edge",
                "the rectangle is " + Size(place.host.width, place.host.height) +
                    " but the page ends " + std::to_string(kLoginWindowWidth - kPageRightMargin) +
                    " px right of and " + std::to_string(kLoginWindowHeight - kPageBottomMargin) +
                    " px below its top-left corner (at 100 % display scaling); the rest of the "
                    "rectangle shows the background image");
        if (place.beyondImage)
            Add(key, "page-outside",
                "the background image is " + Size(imageWidth, imageHeight) + ", so only " +
                    Size(place.visible.width, place.visible.height) + " of the login page shows");
    }

    void Button(const ButtonKeys& button) {
        const std::string* widthText = Value(button.width);
        const std::string* heightText = Value(button.height);
        const int width = widthText ? values::ToInt(*widthText) : 0;
        const int height = heightText ? values::ToInt(*heightText) : 0;
        // A size that is missing or unreadable as a number arrives here as 0 and is reported with
        // the others. The image comparison is then skipped, since any image would differ from a
        // button of no size.
        if (width <= 0 || height <= 0) {
            Add(button.prefix, "invisible",
                "the button is " + std::to_string(width) + "x" + std::to_string(height) +
                    " pixels, so it cannot be seen or clicked (check " + button.width + " and " +
                    button.height + ")");
            return;
        }
        // The focus image is held apart from the array in ButtonKeys, so it is appended to a copy
        // and goes through the same comparison.
        std::vector<std::string> imageKeys(std::begin(button.images), std::end(button.images));
        imageKeys.push_back(button.focus);
        for (const std::string& imageKey : imageKeys) {
            auto probe = m_probes.find(imageKey);
            // An image that was not probed or was refused has no usable size. Its own check has
            // reported what there was to report, so it is passed over here.
            if (probe == m_probes.end() || !Loads(probe->second) ||
                probe->second.header.format != ImageFormat::Bmp)
                continue;
            const ImageHeader& h = probe->second.header;
            if (h.width == width && h.height == height) continue;
            std::string effect;
            // One short side decides: an 80x40 image on a 100x30 button gets the first text. The
            // second needs both sides to reach the button's, as with 120x30 on 100x30.
            if (h.width < width || h.height < height)
                effect = "the part of the button beyond the image is not covered";
            else
                effect = "the image is cropped on the right and at the bottom";
            Add(imageKey, "size",
                "the image is " + Size(h.width, h.height) + " but the button is " +
                    Size(static_cast<int>(width), static_cast<int>(height)) + ": " + effect);
        }
    }

    // The operator's error page, opened by the browser as a file: present, readable, a text
    // file that is no image, named .html or .htm so that the browser shows it as a page.
    // Without the key, or with it empty, the built-in page is shown and nothing is checked.
    void ErrorPage() {
        const std::string key = "error_page";
        const std::string* value = Value(key);
        if (!value || value->empty()) return;
        const std::string where = values::ImagePath(*value);
        const std::string instead = "; the launcher shows its built-in error page instead";
        if (m_env.representable && !m_env.representable(*value))
            Add(key, "codepage",
                "holds characters the system's ANSI code page lacks; the launcher reads '?' in "
                "their place");
        // Stops before the probe, which would look for an address as if it were a file name.
        if (value->find("://") != std::string::npos) {
            Add(key, "page-path",
                "\"" + *value +
                    "\" is an address, but error_page names a file in the data "
                    "folder (" +
                    where + ")" + instead);
            return;
        }
        if (!m_env.probePage) return;
        const PageProbe probe = m_env.probePage(*value);
        if (probe.state == PageProbe::State::Missing) {
            Add(key, "page-missing", where + " does not exist" + instead);
            return;
        }
        if (probe.state == PageProbe::State::Unreadable) {
            Add(key, "page-unreadable", where + " cannot be read" + instead);
            return;
        }
        const std::string& head = probe.head;
        const ImageFormat image = ReadImageHeader(head).format;
        // UTF-16 text holds a zero byte for every ASCII character, so a byte-order mark must
        // exempt a file from the zero-byte test below; otherwise such a page would be called no
        // text file.
        const bool utf16 = head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') ||
                                                (head[0] == '\xFE' && head[1] == '\xFF'));
        // At most one format finding comes out of this chain. It does not return, so the ending of
        // the name is checked as well and can add a second finding.
        if (head.empty()) {
            Add(key, "page-format", where + " is empty");
        } else if (image != ImageFormat::Unknown) {
            Add(key, "page-format",
                where + " is a " + FormatName(image) + " image, not an HTML page");
        } else if (!utf16 && head.find('\0') != std::string::npos) {
            Add(key, "page-format", where + " is not a text file, so it is no HTML page");
        }
        const std::string name = Lower(*value);
        const auto endsWith = [&name](const char* suffix) {
            // The length is compared first because a name shorter than the suffix would make the
            // subtraction wrap. The name was lowered above, so "ERROR.HTM" passes.
            const size_t n = std::char_traits<char>::length(suffix);
            return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
        };
        if (!endsWith(".html") && !endsWith(".htm"))
            Add(key, "page-extension",
                where +
                    " does not end in .html or .htm: the browser shows a file by its "
                    "name's ending, so this one may appear as plain text or not at all");
    }

    void Icon() {
        if (!m_env.probeImage) return;
        // The name is fixed and not taken from the configuration, and the probe is kept out of
        // m_probes, which is keyed by configuration names.
        const ImageProbe probe = m_env.probeImage("main.ico");
        const std::string key = "data\\main.ico";
        if (probe.state == ImageProbe::State::Missing)
            Add(key, "image-missing", "the windows and the tray use the system's default icon");
        else if (probe.state == ImageProbe::State::Unreadable)
            Add(key, "image-unreadable", "the icon cannot be read");
        else if (AbovePixelLimit(probe.extent))
            Add(key, "image-too-large",
                "an image of the icon is " + Refusal(probe.extent) +
                    ", so the icon is not loaded: the windows and the tray use the system's "
                    "default icon");
        else if (probe.header.format != ImageFormat::Ico)
            Add(key, "image-format",
                std::string("the icon is ") + FormatName(probe.header.format) + ", not ICO");
        else if (!probe.header.valid)
            Add(key, "image-damaged", "a damaged icon: " + probe.header.problem);
    }

    // References, not copies: the caller's entries and environment must outlive the object.
    // CheckSkin meets this by using a temporary within one expression.
    const std::vector<Entry>& m_entries;
    const CheckEnvironment& m_env;
    std::map<std::string, std::string> m_values;  // last value wins, as in the launcher
    std::set<std::string> m_caseVariants;         // known keys defined only in another case
    // Keyed by configuration key, not by path, so two keys that name the same file are probed
    // separately and each has its own entry.
    std::map<std::string, ImageProbe> m_probes;
    std::vector<Finding> m_findings;
};

}  // namespace

// The page may be null when the caller does not want the placement; the findings about it are made
// all the same.
std::vector<Finding> CheckSkin(const std::vector<Entry>& entries, const CheckEnvironment& env,
                               LoginPagePlace* page) {
    return Checker(entries, env).Run(page);
}

std::vector<Finding> CheckConfigSize(uint64_t bytes) {
    // A file of exactly the limit passes; one byte more is refused. The finding is built without
    // Checker::Add, so its message carries the note about the log itself, and its empty key makes
    // FormatText print "(file)".
    if (bytes <= configfile::kMaxBytes) return {};
    return {{"", "too-large",
             "the file is " + std::to_string(bytes) +
                 " bytes; the launcher reads no config.xml over " +
                 std::to_string(configfile::kMaxBytes) + " bytes (" +
                 std::to_string(configfile::kMaxMiB) +
                 " MiB): it tells the player so and ends (at run time the launcher's log names it "
                 "too)",
             ""}};
}

namespace {

// Ends its line itself, so FormatText can put it between the heading and the findings as it is.
std::string PageLine(const LoginPagePlace& page) {
    const PixelRect& v = page.visible;
    std::string out = "  login page: ";
    if (v.Empty())
        out += "not seen";
    else
        out += "shows at " + std::to_string(v.x) + "," + std::to_string(v.y) + " of the " +
               "background image, " + Size(v.width, v.height) + " pixels";
    return out + "; it lays itself out in " + Size(page.layoutWidth, page.layoutHeight) +
           " (at 100 % display scaling)\n";
}

}  // namespace

std::string FormatText(const std::string& file, const std::vector<Finding>& findings,
                       const LoginPagePlace* page) {
    std::string out = findings.empty() ? file + ": clean\n"
                                       : file + ": " + std::to_string(findings.size()) +
                                             (findings.size() == 1 ? " finding\n" : " findings\n");
    // A null page leaves the line out, which suits results that have no placement, such as the
    // size finding.
    if (page) out += PageLine(*page);
    for (const Finding& f : findings)
        out += "  " + (f.key.empty() ? std::string("(file)") : f.key) + " [" + f.kind + "] " +
               f.message + "\n";
    return out;
}

std::string JsonString(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    // Read as unsigned so that bytes from 0x80 up do not look negative and fall under the 0x20
    // test. They are copied unchanged, so UTF-8 stays UTF-8.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string FormatJson(const std::string& file, const std::vector<Finding>& findings,
                       const LoginPagePlace* page) {
    std::string out =
        "{\"file\": " + JsonString(file) + ", \"clean\": " + (findings.empty() ? "true" : "false");
    if (page) {
        // When nothing of the page shows, these four numbers are 0, while the layout size still
        // holds.
        const PixelRect& v = page->visible;
        out += ", \"login_page\": {\"x\": " + std::to_string(v.x) +
               ", \"y\": " + std::to_string(v.y) + ", \"width\": " + std::to_string(v.width) +
               ", \"height\": " + std::to_string(v.height) +
               ", \"layout_width\": " + std::to_string(page->layoutWidth) +
               ", \"layout_height\": " + std::to_string(page->layoutHeight) + "}";
    }
    out += ", \"findings\": [";
    for (size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        // The comma goes before every finding but the first, so none trails. With no findings the
        // loop adds nothing, and the list closes on the same line as [].
        out += i ? ",\n  " : "\n  ";
        out += "{\"key\": " + JsonString(f.key) + ", \"kind\": " + JsonString(f.kind) +
               ", \"message\": " + JsonString(f.message);
        // Left out when empty, so a reader must treat the field as optional.
        if (!f.suggestion.empty()) out += ", \"suggestion\": " + JsonString(f.suggestion);
        out += "}";
    }
    return out + (findings.empty() ? "]}\n" : "\n]}\n");
}

// Gives an object with "error" and without "clean" or "findings", so a reader can tell a failed
// check from a finished one. The file is left out when its name is empty.
std::string FormatJsonError(const std::string& file, const std::string& why) {
    std::string out = "{";
    if (!file.empty()) out += "\"file\": " + JsonString(file) + ", ";
    return out + "\"error\": " + JsonString(why) + "}\n";
}

}  // namespace skin
