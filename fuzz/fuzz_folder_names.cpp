// Fuzzes what the log shows of paths and local addresses: whatever the text, the walk ends, and
// an account name that stands as a segment of its own after it never survives, in a path or
// in a file address with escapes.
#include "diag/portable/FolderNames.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char kAccount[] = "Zq7Bob";

void Check(bool condition) {
    if (!condition) std::abort();
}

diag::PlayerFolders Player() {
    diag::PlayerFolders player;
    player.folders = {{"%LOCALAPPDATA%", "C:\\Users\\Zq7Bob\\AppData\\Local"},
                      {"%USERPROFILE%", "C:\\Users\\Zq7Bob"},
                      {"%USERPROFILE%", "C:\\Users\\ZQ7BOB~1"},
                      {"%X%", "C:\\"},
                      {"%Y%", ""},
                      {"%PROGRAMFILES%", "C:\\Program Files"}};
    player.accountNames = {kAccount, "ZQ7BOB~1", "J\xC3\xB6rg", "", "-", "\xE5\xBC\xA0"};
    return player;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const diag::PlayerFolders player = Player();
    const std::string text(reinterpret_cast<const char*>(data), size);
    diag::MaskFolders(text, player);
    diag::MaskFolders(text, player, true);
    diag::MaskLocalAddress(text, player);
    const std::string path = diag::MaskFolders("D:\\" + text + "\\" + kAccount + "\\x", player);
    Check(path.find(kAccount) == std::string::npos || text.find("Zq7") != std::string::npos);
    const std::string address =
        diag::MaskLocalAddress("file:///D:/" + text + "/" + kAccount + "/x.html", player);
    Check(address.find(kAccount) == std::string::npos || text.find("Zq7") != std::string::npos);
    return 0;
}
