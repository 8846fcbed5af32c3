/*
 * Checks the skin checker from its key tables to its reports, with no files on disk: configuration
 * entries and image or page probes are made up in memory. Most tests build a Skin, a fixture that
 * starts without faults, spoil one thing in it and run Check, which turns its maps into an entry
 * list and passes that to CheckSkin with an environment of callbacks. The findings come back in
 * report order, and Summary folds them into one string, so an additional or misplaced finding
 * fails a test just as a lost one does. A fresh fixture is built for each table case, because the
 * changes are made in place. The tests near the end compare messages and the text and JSON reports
 * literally, so a change of wording there has to be made here too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/skincheck/SkinCheck.h"
#include "app/portable/ConfigKeys.h"

namespace {

using skin::Entry;
using skin::Finding;
using skin::ImageFormat;
using skin::ImageProbe;
using skin::ValueKind;

// The expected counts are written out, so adding or removing a key or a button means changing them
// here, along with the counts of the empty-configuration test.
TEST(SkinKeys, TheLauncherReadsEachKeyOnce) {
    const auto& keys = skin::KnownKeys();
    EXPECT_EQ(keys.size(), 116u);
    // Known and optional keys are counted in one map, so a name listed in both tables fails just
    // like a name listed twice in one of them.
    std::map<std::string, int> count;
    for (const auto& key : keys) ++count[key.name];
    for (const auto& key : skin::OptionalKeys()) ++count[key.name];
    for (const auto& [name, n] : count) EXPECT_EQ(n, 1) << name;
    EXPECT_EQ(skin::SkinButtons().size(), 12u);
    // The button table and the key table are separate lists of names. This ties them together: a
    // button that refers to a key FindKey does not know fails here.
    for (const auto& button : skin::SkinButtons()) {
        // FindKey reports the kind through this variable, which starts without a value. That is
        // why the lookups whose kind is compared use ASSERT_TRUE: after a failed lookup there
        // would be nothing meaningful to compare.
        ValueKind kind;
        EXPECT_TRUE(skin::FindKey(button.width, kind)) << button.width;
        EXPECT_TRUE(skin::FindKey(button.height, kind)) << button.height;
        for (const auto& image : button.images) {
            ASSERT_TRUE(skin::FindKey(image, kind)) << image;
            EXPECT_EQ(kind, ValueKind::Bitmap) << image;
        }
        ASSERT_TRUE(skin::FindKey(button.focus, kind)) << button.focus;
        EXPECT_EQ(kind, ValueKind::Bitmap) << button.focus;
        // The name key is not a field of the button. It is built from the prefix, so game_paybtn
        // gives game_paybtn_name, and the optional keys must follow that pattern.
        ASSERT_TRUE(skin::FindKey(button.prefix + "_name", kind)) << button.prefix;
        EXPECT_EQ(kind, ValueKind::Text) << button.prefix;
    }
}

// The table covers swapped, missing and additional letters and a difference of case. The two names
// that resemble no key must give an empty string, since a far-fetched suggestion would mislead
// more than none.
TEST(SkinKeys, NearestKeyFindsTyposOnly) {
    const struct {
        const char* name;
        const char* nearest;
    } cases[] = {
        {"login_ulr", "login_url"},
        {"game_paybtn_tip", "game_paybtn_tips"},
        {"game_closebtn_callbacktip", "game_closebtn_callbacktips"},
        {"Game_Title", "game_title"},
        {"login_minbtn_width", "login_minibtn_width"},
        {"sacle", "scale"},
        {"background_music", ""},
        {"x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(skin::NearestKey(c.name), c.nearest) << c.name;
    // Three edits: k becomes s, e becomes i, and a g is added at the end.
    EXPECT_EQ(skin::EditDistance("kitten", "sitting"), 3u);
    // From an empty string the distance is the length of the other one, here three insertions.
    EXPECT_EQ(skin::EditDistance("", "abc"), 3u);
}

// Builds the probe of an image that was found and whose header is valid. The extent is left as
// constructed; tests of the pixel limit add it with Extent.
ImageProbe Found(ImageFormat format, int width, int height,
                 skin::Transparency transparency = skin::Transparency::None) {
    ImageProbe probe;
    probe.state = ImageProbe::State::Found;
    probe.header.format = format;
    probe.header.valid = true;
    probe.header.width = width;
    probe.header.height = height;
    probe.header.transparency = transparency;
    return probe;
}

// The probe with the size the launcher reads before loading.
ImageProbe Extent(ImageProbe probe, int width, int height, const char* damage = nullptr) {
    // Takes the probe by value and returns the changed copy, so it can wrap a Found call directly.
    // The size is given separately from the header's because the two may differ, as for an icon
    // whose header says 32 x 32 while its extent says 30000 x 30000.
    probe.extent.format = probe.header.format;
    probe.extent.known = true;
    probe.extent.width = width;
    probe.extent.height = height;
    probe.extent.damage = damage;
    return probe;
}

// A complete, clean skin: every button 30x24 with matching bitmaps, a shaped background,
// an animated picture and the icon. Each case changes it a little.
struct Skin {
    // Derives the skin from KnownKeys instead of a written list, so a newly added key gets a value
    // of its kind without a change here. Optional keys are not filled in; tests add them
    // themselves.
    Skin() {
        for (const auto& key : skin::KnownKeys()) {
            std::string value;
            switch (key.kind) {
                case ValueKind::Url:
                    value = "https://example.com/" + key.name;
                    break;
                case ValueKind::Integer:
                    // One number has to suit each integer key that is not overwritten below: 10 is
                    // valid as a position and also lies within the range of a colour component.
                    value = "10";
                    break;
                case ValueKind::Text:
                    value = "text";
                    break;
                case ValueKind::HostList:
                    value = "example.com";
                    break;
                default:
                    // The remaining kinds are treated as file names. A new kind that is neither an
                    // image nor listed above would get a name ending in .img, and the clean-skin
                    // test would probably be the first to show it.
                    value = key.name + ".img";
                    break;
            }
            values[key.name] = value;
            // Registered for each key, whatever its kind. The surplus probes do no harm, because a
            // probe is looked up only by a name the checker asks for.
            images[key.name + ".img"] = Found(ImageFormat::Bmp, 30, 24);
        }
        // Replaces the 10 given to integer keys with the size of the default bitmaps. Without this
        // the button faces would not match their buttons and the skin would not start out clean.
        for (const auto& button : skin::SkinButtons()) {
            values[button.width] = "30";
            values[button.height] = "24";
        }
        // With posx and posy left at 10 the rectangle ends at 810 x 510, inside the 860 x 540
        // background. The page cases start from there: a height of 600 ends at 610, below the
        // edge, and a posx of 900 begins beyond 860.
        values["login_browserctrl_width"] = "800";
        // The page shows 20 pixels less than the rectangle in each direction, as the report test
        // further down spells out. So 500 leaves 480, a height of 20 leaves nothing, and a width
        // of 1200 leaves 1180, more than the 1130 the page lays itself out in.
        values["login_browserctrl_height"] = "500";
        // The login background needs transparency, or the checker reports no-transparency. These
        // three replace the plain 30 x 24 bitmaps registered above, so they must come after the
        // loop.
        images["login_bg.img"] = Found(ImageFormat::Png, 860, 540, skin::Transparency::Some);
        images["game_gamepic_normal.img"] = Found(ImageFormat::Gif, 20, 20);
        // The icon has no key that names it: the checker asks for this file by its own fixed name,
        // and reports it as data\main.ico.
        images["main.ico"] = Found(ImageFormat::Ico, 32, 32, skin::Transparency::Some);
        // Both callbacks capture this, so a Skin must stay where it was built. A copy would carry
        // callbacks that still look into the first object's maps. Tests therefore create it as a
        // local and hand it on by reference.
        env.representable = [this](const std::string& text) {
            // Stands in for a code page that lacks just the euro sign, given here as its three
            // UTF-8 bytes. Tests use that character whenever they need text that cannot be
            // represented.
            return text.find("\xe2\x82\xac") == std::string::npos;
        };
        env.probeImage = [this](const std::string& name) {
            auto found = images.find(name);
            // An unregistered name gives a default probe, which the checker reports as
            // image-missing. Erasing an entry from images is thus how a test removes a file.
            return found == images.end() ? ImageProbe() : found->second;
        };
    }

    // May be called again after further changes, since the entry list is built anew on each call.
    std::vector<Finding> Check() {
        std::vector<Entry> entries;
        int line = 1;
        for (const auto& [name, value] : values) entries.push_back({name, value, ++line});
        // The additional entries come last with the line numbers they were given, so a repeated
        // key is seen here as the second definition.
        for (const auto& entry : extra) entries.push_back(entry);
        return skin::CheckSkin(entries, env);
    }

    // Gives "key:kind " for each finding. The space follows the last one too, which is why the
    // expected strings in the tables end with a space. Messages and suggestions are left out and
    // are tested separately.
    static std::string Summary(const std::vector<Finding>& findings) {
        std::string out;
        for (const auto& f : findings) out += f.key + ":" + f.kind + " ";
        return out;
    }

    std::map<std::string, std::string> values;
    // Needed for what a map cannot express: a key defined twice, or an entry with a chosen line
    // number.
    std::vector<Entry> extra;
    // Keyed by file name, not by configuration key, so two keys that name the same file share one
    // probe.
    std::map<std::string, ImageProbe> images;
    skin::CheckEnvironment env;
};

// The baseline the fault tables rest on: because the untouched fixture gives no finding, whatever
// a spoilt one reports comes from the change made to it.
TEST(SkinCheck, ACompleteSkinIsClean) {
    Skin fixture;
    EXPECT_EQ(Skin::Summary(fixture.Check()), "");
}

struct BadSkin {
    const char* what;
    // Changes a fresh fixture in place. It is a std::function so that plain lambdas and the ones a
    // helper returns fit the same table.
    std::function<void(Skin&)> spoil;
    const char* expected;  // key:kind for each finding, in report order
};

// One change may rightly give several findings, and these are listed in full. A button width of
// 28, for example, no longer matches its three 30-pixel faces, so normal, down and over are each
// reported.
TEST(SkinCheck, EachFaultIsReportedOnceWithItsKey) {
    const BadSkin cases[] = {
        {"missing key", [](Skin& t) { t.values.erase("login_url"); }, "login_url:missing "},
        {"empty key", [](Skin& t) { t.values["game_title"] = ""; }, "game_title:empty "},
        {"key in capitals",
         [](Skin& t) {
             // The right spelling is removed first, and still only the wrong case is reported: the
             // key must not also be called missing.
             t.values.erase("login_url");
             t.extra.push_back({"LOGIN_URL", "https://example.com/", 90});
         },
         "LOGIN_URL:case "},
        {"misspelt key",
         [](Skin& t) {
             t.extra.push_back({"game_paybtn_tip", "x", 91});
         },
         "game_paybtn_tip:unknown "},
        {"key given twice",
         [](Skin& t) {
             t.extra.push_back({"game_title", "again", 92});
         },
         "game_title:duplicate "},
        {"login page rectangle of 20 pixels",
         [](Skin& t) { t.values["login_browserctrl_height"] = "20"; },
         "login_browserctrl:invisible "},
        {"login page outside the background",
         [](Skin& t) { t.values["login_browserctrl_posx"] = "900"; },
         "login_browserctrl:invisible "},
        {"login page rectangle wider than the page",
         [](Skin& t) { t.values["login_browserctrl_width"] = "1200"; },
         "login_browserctrl:page-edge login_browserctrl:page-outside "},
        {"login page below the background's edge",
         [](Skin& t) { t.values["login_browserctrl_height"] = "600"; },
         "login_browserctrl:page-outside "},
        {"not an address", [](Skin& t) { t.values["game_paybtn_url"] = "www.example.com"; },
         "game_paybtn_url:url "},
        {"file address", [](Skin& t) { t.values["login_url"] = "file:///C:/login.html"; },
         "login_url:url login_url:not-trusted "},
        {"address in capitals is fine",
         [](Skin& t) { t.values["login_url"] = "HTTP://EXAMPLE.COM/"; }, ""},
        {"number with a unit", [](Skin& t) { t.values["game_title_posx"] = "12px"; },
         "game_title_posx:integer "},
        {"colour out of range", [](Skin& t) { t.values["game_title_g"] = "300"; },
         "game_title_g:range "},
        {"text the code page lacks",
         [](Skin& t) { t.values["game_paybtn_tips"] = "\xe2\x82\xac 5"; },
         "game_paybtn_tips:codepage "},
        {"missing image", [](Skin& t) { t.images.erase("game_bg.img"); }, "game_bg:image-missing "},
        {"unreadable image",
         [](Skin& t) { t.images["game_bg.img"].state = ImageProbe::State::Unreadable; },
         "game_bg:image-unreadable "},
        {"PNG as a button face",
         [](Skin& t) { t.images["game_webbtn_over.img"] = Found(ImageFormat::Png, 30, 24); },
         "game_webbtn_over:image-format "},
        {"PNG as the game picture",
         [](Skin& t) { t.images["game_gamepic_normal.img"] = Found(ImageFormat::Png, 20, 20); },
         "game_gamepic_normal:image-format "},
        {"damaged bitmap",
         [](Skin& t) {
             // Only the header is marked invalid. Its size stays 30 x 24, so the damage is the
             // sole thing to report.
             t.images["game_bg.img"].header.valid = false;
             t.images["game_bg.img"].header.problem = "pixel data truncated";
         },
         "game_bg:image-damaged "},
        {"bitmap smaller than its button",
         [](Skin& t) { t.images["login_closebtn_down.img"] = Found(ImageFormat::Bmp, 20, 24); },
         "login_closebtn_down:size "},
        {"bitmap larger than its button", [](Skin& t) { t.values["game_cachebtn_width"] = "28"; },
         "game_cachebtn_normal:size game_cachebtn_down:size game_cachebtn_over:size "},
        {"button without a height", [](Skin& t) { t.values.erase("game_minibtn_height"); },
         "game_minibtn_height:missing game_minibtn:invisible "},
        {"opaque login background",
         [](Skin& t) { t.images["login_bg.img"] = Found(ImageFormat::Bmp, 860, 540); },
         "login_bg:no-transparency "},
        {"alpha channel without a clear pixel",
         [](Skin& t) {
             // Unknown transparency together with a finished scan means that no clear pixel was
             // found, which counts as opaque. The flag makes the difference: the next case leaves
             // it unset and expects no finding.
             ImageProbe& bg = t.images["login_bg.img"];
             bg.header.transparency = skin::Transparency::Unknown;
             bg.alphaScanned = true;
         },
         "login_bg:no-transparency "},
        {"alpha channel not scanned: no claim",
         [](Skin& t) {
             t.images["login_bg.img"].header.transparency = skin::Transparency::Unknown;
         },
         ""},
        {"no icon", [](Skin& t) { t.images.erase("main.ico"); }, "data\\main.ico:image-missing "},
        {"no trusted hosts", [](Skin& t) { t.values.erase("trusted_hosts"); },
         "trusted_hosts:no-trust "},
        {"trusted hosts empty", [](Skin& t) { t.values["trusted_hosts"] = ""; },
         "trusted_hosts:no-trust "},
        {"trusted hosts of separators only", [](Skin& t) { t.values["trusted_hosts"] = " ,; "; },
         "trusted_hosts:no-trust "},
        {"an entry that is not a host",
         [](Skin& t) { t.values["trusted_hosts"] = "example.com https://example.com *."; },
         "trusted_hosts:trust-entry trusted_hosts:trust-entry "},
        {"login page not among the trusted hosts",
         [](Skin& t) { t.values["trusted_hosts"] = "*.example.com"; }, "login_url:not-trusted "},
        {"login page on a listed sub-domain and port",
         [](Skin& t) {
             // The wildcard covers login.example.com but not example.com itself, as the case above
             // shows with the fixture's own address. The port belongs to the entry, so the login
             // address has to carry the same one.
             t.values["trusted_hosts"] = "*.example.com:8765";
             t.values["login_url"] = "http://login.example.com:8765/x";
         },
         ""},
        {"nothing of the list is well-formed", [](Skin& t) { t.values["trusted_hosts"] = "*."; },
         "trusted_hosts:trust-entry login_url:not-trusted "},
        {"login background above the pixel limit",
         [](Skin& t) {
             // 16000 x 16000 is 256,000,000 pixels, against a limit of 41,943,040.
             t.images["login_bg.img"] = Extent(
                 Found(ImageFormat::Png, 16000, 16000, skin::Transparency::Some), 16000, 16000);
         },
         "login_bg:image-too-large "},
        {"bitmap claiming 30000 x 30000 pixels with none in the file",
         [](Skin& t) {
             // Both faults are present, a size above the limit and truncated pixel data, but only
             // the size is expected: an image refused for its size is not examined further.
             ImageProbe face = Extent(Found(ImageFormat::Bmp, 30000, 30000), 30000, 30000);
             face.header.valid = false;
             face.header.problem = "pixel data truncated";
             t.images["login_minibtn_normal.img"] = face;
         },
         "login_minibtn_normal:image-too-large "},
        {"sound bitmap above the pixel limit: not loaded, so not of the wrong size",
         [](Skin& t) {
             // 2477 x 16933 is 41,943,041 pixels, one more than the limit. It does not match the
             // 30 x 24 button either, yet no size finding may follow.
             t.images["game_paybtn_over.img"] =
                 Extent(Found(ImageFormat::Bmp, 2477, 16933), 2477, 16933);
         },
         "game_paybtn_over:image-too-large "},
        {"PNG above the pixel limit as a button face: refused before the bitmap loader",
         [](Skin& t) {
             // 8193 x 5120 exceeds the limit by one column of 5120 pixels. The format would be
             // wrong for a button face as well, but the limit is checked first and is reported
             // alone.
             t.images["game_webbtn_over.img"] =
                 Extent(Found(ImageFormat::Png, 8193, 5120), 8193, 5120);
         },
         "game_webbtn_over:image-too-large "},
        {"bitmap at the pixel limit",
         [](Skin& t) {
             // 8192 x 5120 is exactly 41,943,040 pixels, so the limit itself is still allowed.
             t.images["game_bg.img"] = Extent(Found(ImageFormat::Bmp, 8192, 5120), 8192, 5120);
         },
         ""},
        {"bitmap the launcher refuses as short of pixels",
         [](Skin& t) {
             // Here the header is valid and the damage comes from the extent alone, so the checker
             // must look at both sources before it calls an image sound.
             t.images["game_bg.img"] =
                 Extent(Found(ImageFormat::Bmp, 30, 24), 30, 24,
                        "the BMP header promises more pixel data than the file holds");
         },
         "game_bg:image-damaged "},
        {"icon holding an image above the pixel limit",
         [](Skin& t) {
             // The header describes a harmless 32 x 32 image. The finding can come only from the
             // extent, which is what the limit has to be measured against.
             t.images["main.ico"] = Extent(Found(ImageFormat::Ico, 32, 32), 30000, 30000);
         },
         "data\\main.ico:image-too-large "},
        {"bitmap renamed to .ico",
         [](Skin& t) { t.images["main.ico"] = Found(ImageFormat::Bmp, 32, 32); },
         "data\\main.ico:image-format "},
    };
    for (const auto& bad : cases) {
        Skin fixture;
        bad.spoil(fixture);
        EXPECT_EQ(Skin::Summary(fixture.Check()), bad.expected) << bad.what;
    }
}

// The accessibility keys are optional: a skin without them is clean (ACompleteSkinIsClean), so
// is one with them, and a focus face given is checked as the button's other faces are.
TEST(SkinCheck, TheAccessibilityKeysAreOptionalAndAFocusFaceIsChecked) {
    // Makes a spoil function that points the key at focus.img and registers the probe under that
    // name. Key and probe are captured by value, because the function runs from the table long
    // after this call has returned.
    const auto focus = [](const char* key, skin::ImageProbe probe) {
        return [key, probe](Skin& t) {
            t.values[key] = "focus.img";
            t.images["focus.img"] = probe;
        };
    };
    // A default probe, the same thing the fixture returns for a name it does not know, so storing
    // it under focus.img amounts to a file that is not there.
    ImageProbe missing;
    const BadSkin cases[] = {
        {"names and focus faces",
         [](Skin& t) {
             t.values["game_paybtn_name"] = "Pay";
             t.values["login_closebtn_name"] = "Close";
             t.values["login_closebtn_focus"] = "focus.img";
             t.images["focus.img"] = Found(ImageFormat::Bmp, 30, 24);
         },
         ""},
        {"empty",
         [](Skin& t) { t.values["game_webbtn_focus"] = t.values["game_webbtn_name"] = ""; }, ""},
        {"focus face missing", focus("game_webbtn_focus", missing),
         "game_webbtn_focus:image-missing "},
        {"focus face a PNG", focus("game_webbtn_focus", Found(ImageFormat::Png, 30, 24)),
         "game_webbtn_focus:image-format "},
        {"focus face smaller than its button",
         focus("login_minibtn_focus", Found(ImageFormat::Bmp, 20, 24)),
         "login_minibtn_focus:size "},
    };
    for (const auto& bad : cases) {
        Skin fixture;
        bad.spoil(fixture);
        EXPECT_EQ(Skin::Summary(fixture.Check()), bad.expected) << bad.what;
    }
}

// An empty value counts as no key, and white space around a value is accepted. These cases should
// agree with what ParseSetting takes as valid, or the checker and the launcher would judge the
// same file differently.
TEST(SkinCheck, TheScaleKeyIsOptionalAndItsValueChecked) {
    const struct {
        const char* value;  // null: no key
        const char* expected;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"100", ""},
        {"150", ""},
        {"300", ""},
        {"auto", ""},
        {"Auto", ""},
        {" 200 ", ""},
        {"auto ", ""},
        {"abc", "scale:scale "},
        {"99", "scale:scale "},
        {"301", "scale:scale "},
        {"-5", "scale:scale "},
        {"150%", "scale:scale "},
        {"1.5", "scale:scale "},
    };
    for (const auto& c : cases) {
        Skin fixture;
        // The key goes into extra because the fixture fills in only the known keys, so there is no
        // earlier definition it could duplicate.
        if (c.value) fixture.extra.push_back({"scale", c.value, 90});
        const std::vector<Finding> findings = fixture.Check();
        EXPECT_EQ(Skin::Summary(findings), c.expected) << (c.value ? c.value : "(no key)");
        if (!findings.empty()) {
            // The message has to quote the value as it was written and say what follows from it,
            // namely that the skin is shown unscaled.
            EXPECT_NE(findings[0].message.find(std::string("\"") + c.value + "\""),
                      std::string::npos);
            EXPECT_NE(findings[0].message.find("unscaled"), std::string::npos);
        }
    }
    // Spelt in capitals, the key is not read at all.
    Skin fixture;
    // 200 would be a valid value, so the one finding here is about the spelling of the key.
    fixture.extra.push_back({"SCALE", "200", 90});
    EXPECT_EQ(Skin::Summary(fixture.Check()), "SCALE:case ");
}

// The launcher's own texts: known when set, nothing when left out, and never held to the
// code page (they are shown as the file writes them); only the tray's tip has a length.
TEST(SkinCheck, TheLaunchersTextsAreOptionalInAnyScript) {
    Skin fixture;
    // "€" stands for a character the code page lacks (the fixture's representable).
    for (const skin::TextKey& text : skin::TextKeys())
        fixture.extra.push_back({text.name, std::string(text.name) + " \xe2\x82\xac", 90});
    EXPECT_EQ(Skin::Summary(fixture.Check()), "");
    // The counterpart: the same character in game_title is reported, while the texts added above
    // still are not. This shows that the code page callback works and that the texts are exempt
    // from it.
    fixture.values["game_title"] = "\xe2\x82\xac";
    EXPECT_EQ(Skin::Summary(fixture.Check()), "game_title:codepage ");

    // The character tells the ways of counting apart. With 125 letters it makes 127 UTF-16 units
    // and passes, though it is 129 bytes; with 126 letters it makes 128 units and fails, though it
    // is only 127 characters.
    const std::string emoji = "\xf0\x9f\x8e\xae";  // two UTF-16 units
    const struct {
        Entry entry;
        const char* expected;
    } cases[] = {
        {{"game_trayicon_tips", std::string(127, 'x'), 90}, ""},
        {{"game_trayicon_tips", std::string(125, 'x') + emoji, 90}, ""},
        {{"game_trayicon_tips", "  " + std::string(127, 'x') + " \n", 90}, ""},  // ends trimmed
        {{"game_trayicon_tips", std::string(128, 'x'), 90}, "game_trayicon_tips:too-long "},
        {{"game_trayicon_tips", std::string(126, 'x') + emoji, 90}, "game_trayicon_tips:too-long "},
        {{"game_trayicon_tip", "Star Realm", 90}, "game_trayicon_tip:unknown "},
        {{"Message_Caption", "Notice", 90}, "Message_Caption:case "},
        {{"error_reason_timedout", "", 90}, ""},
    };
    for (const auto& c : cases) {
        Skin one;
        one.extra.push_back(c.entry);
        const std::vector<Finding> findings = one.Check();
        EXPECT_EQ(Skin::Summary(findings), c.expected) << c.entry.name << " " << c.entry.value;
        // The limit must appear in the message, so that an author learns how far to shorten the
        // text.
        if (std::string(c.expected).find("too-long") != std::string::npos)
            EXPECT_NE(findings[0].message.find("127"), std::string::npos);
        if (c.entry.name == "game_trayicon_tip")
            EXPECT_EQ(findings[0].suggestion, "game_trayicon_tips");
    }
}

// The operator's error page: a file of the data folder that the browser can show as a page.
TEST(SkinCheck, TheErrorPageIsAnHtmlFileOfTheDataFolder) {
    const std::string html = "<!DOCTYPE html><html><body>x</body></html>";
    // The lengths are given explicitly because the data contains zero bytes, at the first of which
    // a string built from a plain literal would end. They must be adjusted if the literals change.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) +
                            std::string("\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 13) + "crc!";
    const struct {
        const char* what;
        const char* value;  // null: the key is not there
        // Whether the probe finds the file. If not, the probe keeps its default state, which the
        // checker reports as page-missing.
        bool present;
        // The start of the file as the probe returns it. The checker judges the format by these
        // bytes and the extension by the name, so an image named error.png gets both findings.
        std::string head;
        const char* expected;
    } cases[] = {
        {"no key: the built-in page", nullptr, false, "", ""},
        {"empty key: the built-in page", "", false, "", ""},
        {"an HTML page", "error.html", true, html, ""},
        {"extension in capitals, in a folder", "pages\\ERROR.HTM", true, html, ""},
        {"a UTF-16 page", "error.html", true, std::string("\xFF\xFE<\0h\0", 6), ""},
        {"missing", "error.html", false, "", "error_page:page-missing "},
        {"an address", "http://h/error.html", false, "", "error_page:page-path "},
        {"an image", "error.html", true, png, "error_page:page-format "},
        {"binary", "error.html", true, std::string("<html>\0\x01", 8), "error_page:page-format "},
        {"empty file", "error.html", true, "", "error_page:page-format "},
        {"a text file", "error.txt", true, html, "error_page:page-extension "},
        {"an image by its name too", "error.png", true, png,
         "error_page:page-format error_page:page-extension "},
        {"characters the code page lacks", "\xe2\x82\xac.html", true, html, "error_page:codepage "},
    };
    for (const auto& c : cases) {
        Skin fixture;
        if (c.value) fixture.values["error_page"] = c.value;
        // Captures the case by reference, which holds because Check runs within the same turn of
        // the loop.
        fixture.env.probePage = [&c](const std::string& name) {
            skin::PageProbe probe;
            // The probe must be asked for the value exactly as configured, folder and capitals
            // included, as in pages\ERROR.HTM.
            EXPECT_EQ(c.value, name);
            if (c.present) {
                probe.state = skin::PageProbe::State::Found;
                probe.head = c.head;
            }
            return probe;
        };
        EXPECT_EQ(Skin::Summary(fixture.Check()), c.expected) << c.what;
    }
    // Tested outside the table, whose cases only know a file that is there or not. A file that
    // exists but cannot be read needs its own state and its own finding.
    Skin unreadable;
    unreadable.values["error_page"] = "error.html";
    unreadable.env.probePage = [](const std::string&) {
        skin::PageProbe probe;
        probe.state = skin::PageProbe::State::Unreadable;
        return probe;
    };
    EXPECT_EQ(Skin::Summary(unreadable.Check()), "error_page:page-unreadable ");
    ValueKind kind;
    // The key must also be known to the lookups: FindKey gives its kind, and NearestKey offers it
    // for a spelling with one letter missing.
    EXPECT_TRUE(skin::FindKey("error_page", kind));
    EXPECT_EQ(ValueKind::Page, kind);
    EXPECT_EQ("error_page", skin::NearestKey("error_pag"));
}

// Passes an empty list to CheckSkin directly, since Check would add the fixture's values. Only the
// environment of the fixture is used.
TEST(SkinCheck, AnEmptyConfigurationReportsEveryKeyAndEveryButton) {
    Skin fixture;
    const std::vector<Finding> findings = skin::CheckSkin({}, fixture.env);
    size_t missing = 0, invisible = 0, trust = 0;
    for (const auto& f : findings) {
        // A comparison adds 1 or 0, so the three counters are filled in one pass over the
        // findings.
        missing += f.kind == "missing";
        invisible += f.kind == "invisible";
        trust += f.key == "trusted_hosts";
        if (f.key == "trusted_hosts") {
            EXPECT_EQ(f.kind, "no-trust") << "a finding of its own kind, not a missing key";
        }
    }
    // One less than the 116 known keys, because trusted_hosts is reported as no-trust instead of
    // missing. A new known key changes both numbers.
    EXPECT_EQ(missing, 115u);
    EXPECT_EQ(invisible, 13u) << "twelve buttons and the login page";
    EXPECT_EQ(trust, 1u);
}

TEST(SkinCheck, SuggestionsNameTheKeyMeant) {
    Skin fixture;
    fixture.extra.push_back({"login_ulr", "https://x/", 3});
    const auto findings = fixture.Check();
    // Stops the test if the count is wrong, as the lines below read the first element.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].suggestion, "login_url");
    EXPECT_NE(findings[0].message.find("login_url"), std::string::npos);
}

// Findings the launcher's log shows at run time say so; the others do not.
TEST(SkinCheck, FindingsTheLogShowsSaySo) {
    // The suffix is compared literally, including its leading space, so it has to match the
    // checker's wording exactly.
    const std::string note = " (at run time the launcher's log names it too)";
    const struct {
        const char* what;
        std::function<void(Skin&)> change;
        // Holds for each finding of the case, not just for the first.
        bool logged;
    } cases[] = {
        {"unknown key",
         [](Skin& t) {
             t.extra.push_back({"login_ulr", "x", 3});
         },
         true},
        {"key in capitals",
         [](Skin& t) {
             t.extra.push_back({"GAME_TITLE", "x", 3});
         },
         true},
        {"missing image", [](Skin& t) { t.images.erase("game_bg.img"); }, true},
        {"unreadable image",
         [](Skin& t) { t.images["game_bg.img"].state = ImageProbe::State::Unreadable; }, true},
        {"PNG as a button face",
         [](Skin& t) { t.images["game_webbtn_over.img"] = Found(ImageFormat::Png, 30, 24); }, true},
        {"no icon", [](Skin& t) { t.images.erase("main.ico"); }, false},
        {"image above the pixel limit",
         [](Skin& t) {
             // 9000 x 9000 is 81,000,000 pixels, well above the limit.
             t.images["game_bg.img"] = Extent(Found(ImageFormat::Bmp, 9000, 9000), 9000, 9000);
         },
         true},
        {"icon above the pixel limit",
         [](Skin& t) {
             // An icon that is too large is named in the log although a missing one is not, so the
             // note depends on the kind of finding and not on the file.
             t.images["main.ico"] = Extent(Found(ImageFormat::Ico, 32, 32), 9000, 9000);
         },
         true},
        {"number with a unit", [](Skin& t) { t.values["game_title_posx"] = "12px"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Skin fixture;
        c.change(fixture);
        const std::vector<Finding> findings = fixture.Check();
        // Without this a case that produced no finding would pass unnoticed, because the loop
        // below would have nothing to test.
        ASSERT_FALSE(findings.empty());
        for (const Finding& f : findings) {
            // Tests whether the message ends with the note. The length is compared first, since
            // the subtraction is unsigned and would wrap around for a message shorter than the
            // note.
            const bool noted =
                f.message.size() > note.size() &&
                f.message.compare(f.message.size() - note.size(), note.size(), note) == 0;
            EXPECT_EQ(c.logged, noted) << f.key << " [" << f.kind << "] " << f.message;
        }
    }
}

// The checker's words are the log's: the same size, the same limit.
TEST(SkinCheck, AnImageAboveThePixelLimitIsNamedAsTheLogNamesIt) {
    Skin fixture;
    fixture.images["login_bg.img"] =
        Extent(Found(ImageFormat::Png, 16000, 16000, skin::Transparency::Some), 16000, 16000);
    const std::vector<Finding> findings = fixture.Check();
    ASSERT_EQ(1u, findings.size()) << Skin::Summary(findings);
    EXPECT_EQ(findings[0].message,
              "data\\login_bg.img is 16000 x 16000 pixels, above the limit of 41943040 pixels, "
              "so it is not loaded: the login window has no background and no shape (at run "
              "time the launcher's log names it too)");
}

TEST(SkinCheck, ADuplicateNamesItsLinesOnlyWhenTheReaderKnowsThem) {
    Skin fixture;
    fixture.extra.push_back({"game_title", "again", 92});
    std::vector<Finding> findings = fixture.Check();
    ASSERT_EQ(findings.size(), 1u);
    // The text is matched only up to the first line number, which depends on where game_title
    // falls in the sorted map.
    EXPECT_NE(findings[0].message.find("defined again on line 92 (first on line"),
              std::string::npos)
        << findings[0].message;
    // The system's parser tells no lines: every entry comes with line 0.
    std::vector<Entry> entries;
    for (const auto& [name, value] : fixture.values) entries.push_back({name, value, 0});
    entries.push_back({"game_title", "again", 0});
    findings = skin::CheckSkin(entries, fixture.env);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message, "defined more than once; the last value counts");
}

TEST(SkinCheck, TheReportSaysWhereTheLoginPageShows) {
    Skin fixture;
    // Filled in by CheckSkin through its optional third argument and then passed on to both report
    // functions.
    skin::LoginPagePlace page;
    std::vector<Entry> entries;
    for (const auto& [name, value] : fixture.values) entries.push_back({name, value, 1});
    // Changes the values in the finished list. Adding them as further entries would make each of
    // these keys a duplicate.
    for (auto& entry : entries) {
        if (entry.name == "login_browserctrl_posx") entry.value = "8";
        if (entry.name == "login_browserctrl_posy") entry.value = "56";
        if (entry.name == "login_browserctrl_width") entry.value = "824";
        if (entry.name == "login_browserctrl_height") entry.value = "456";
    }
    const std::vector<Finding> findings = skin::CheckSkin(entries, fixture.env, &page);
    EXPECT_TRUE(findings.empty()) << Skin::Summary(findings);
    // The place follows from the values set above with a margin of 20 pixels: 8 + 20 = 28 and 56 +
    // 20 = 76 for the corner, 824 - 20 = 804 and 456 - 20 = 436 for the size.
    EXPECT_EQ(skin::FormatText("x.xml", findings, &page),
              "x.xml: clean\n  login page: shows at 28,76 of the background image, 804x436 "
              "pixels; it lays itself out in 1130x755 (at 100 % display scaling)\n");
    // The login_page object appears only because a place is passed. The JSON test further down
    // passes none and expects a report without it.
    EXPECT_EQ(skin::FormatJson("x.xml", findings, &page),
              "{\"file\": \"x.xml\", \"clean\": true, \"login_page\": {\"x\": 28, \"y\": 76, "
              "\"width\": 804, \"height\": 436, \"layout_width\": 1130, \"layout_height\": 755}, "
              "\"findings\": []}\n");
}

// The launcher refuses a config.xml over its limit before reading it: the checker says so,
// as the one finding about the file, and nothing for a file at the limit.
TEST(SkinCheck, AConfigurationOverTheLaunchersLimitIsTheOneFinding) {
    // 4 x 1024 x 1024 = 4,194,304 bytes, the number the message has to name.
    const uint64_t limit = 4u * 1024 * 1024;
    EXPECT_TRUE(skin::CheckConfigSize(0).empty());
    EXPECT_TRUE(skin::CheckConfigSize(limit).empty());
    // The last size is just above 4 GiB. Cut to 32 bits it would be 1 and pass as a tiny file, so
    // it shows that the full 64-bit size is compared.
    for (const uint64_t size : {limit + 1, uint64_t{5} * 1024 * 1024, (uint64_t{1} << 32) + 1}) {
        SCOPED_TRACE(size);
        const std::vector<Finding> findings = skin::CheckConfigSize(size);
        ASSERT_EQ(1u, findings.size());
        // The finding concerns the file and not a key, so its key is empty. The text report prints
        // (file) in that place.
        EXPECT_EQ("", findings[0].key);
        EXPECT_EQ("too-large", findings[0].kind);
        EXPECT_NE(std::string::npos, findings[0].message.find(std::to_string(size) + " bytes"))
            << findings[0].message;
        EXPECT_NE(std::string::npos, findings[0].message.find("4194304 bytes (4 MiB)"))
            << findings[0].message;
        EXPECT_NE(std::string::npos,
                  skin::FormatText("c.xml", findings).find("(file) [too-large]"));
    }
}

TEST(SkinReport, JsonEscapesAndListsEveryFinding) {
    const std::vector<Finding> findings = {{"a\"b", "unknown", "line\nbreak \\ tab\t\x01", "ab"},
                                           {"k", "missing", "m", ""}};
    EXPECT_EQ(skin::FormatJson("x.xml", findings),
              "{\"file\": \"x.xml\", \"clean\": false, \"findings\": [\n"
              "  {\"key\": \"a\\\"b\", \"kind\": \"unknown\", \"message\": \"line\\nbreak \\\\ "
              "tab\\t\\u0001\", \"suggestion\": \"ab\"},\n"
              "  {\"key\": \"k\", \"kind\": \"missing\", \"message\": \"m\"}\n]}\n");
    // An empty list stays on one line, while a filled one puts each finding on a line of its own.
    EXPECT_EQ(skin::FormatJson("x.xml", {}),
              "{\"file\": \"x.xml\", \"clean\": true, \"findings\": []}\n");
    EXPECT_EQ(skin::FormatText("x.xml", {}), "x.xml: clean\n");
    // A single finding is counted in the singular.
    EXPECT_EQ(skin::FormatText("x.xml", {findings[1]}), "x.xml: 1 finding\n  k [missing] m\n");
    // An error report has neither "clean" nor "findings", so a program reading it cannot take a
    // file that was not checked for a clean one.
    EXPECT_EQ(skin::FormatJsonError("x.xml", "cannot be read"),
              "{\"file\": \"x.xml\", \"error\": \"cannot be read\"}\n");
    // With no file to name, as for a bad option, the "file" field is left out instead of being
    // written empty.
    EXPECT_EQ(skin::FormatJsonError("", "unknown option --x"),
              "{\"error\": \"unknown option --x\"}\n");
}

}  // namespace
