#pragma once
// Folders as the log may show them: the player's profile and the system's known folders by
// their names, and the account's name nowhere. A log goes to support desks and into forum
// posts, and an account is often named after the player. Kept free of windows.h so that it is
// tested natively.
#include <string>
#include <string_view>
#include <vector>

namespace diag {

// What stands for an account name wherever it appears in a path.
const char kAccountMark[] = "%USERNAME%";

// A folder the log names instead of showing it: {"%LOCALAPPDATA%",
// "C:\\Users\\bob\\AppData\\Local"}.
struct KnownFolder {
    std::string name;
    std::string path;
};

// What the log hides of the player, in UTF-8. Of folders that match at the same place the
// longer one wins, and of equally long ones the first.
struct PlayerFolders {
    std::vector<KnownFolder> folders;
    std::vector<std::string> accountNames;
};

// `path` with each known folder that starts it, or starts after a separator, and ends at its
// end or a separator replaced by the folder's name ("%LOCALAPPDATA%\\Game"), and then each
// account name that stands as a word ("D:\\%USERNAME%'s games", but "bobby" for "bob") by
// kAccountMark. Matches ignore case (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic) and take
// '/' and '\\' alike. A folder of fewer than two segments ("C:\\") and a name without a letter
// or digit are never used: they would hide what support needs. With `escaped`, a "%XX" in
// `path` matches the byte it stands for, as in a file address ("bob%20smith").
std::string MaskFolders(std::string_view path, const PlayerFolders& player, bool escaped = false);

// Whether an address names something on this machine or its network (a path, a share, a
// "file:" address), where the player's folders may appear.
bool NamesLocalFile(std::string_view address);

// An address with MaskFolders applied where it NamesLocalFile (escapes read in "file:"
// addresses); any other address as it is.
std::string MaskLocalAddress(std::string_view address, const PlayerFolders& player);

}  // namespace diag
