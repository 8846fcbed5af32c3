#pragma once
// The player's folders and account names as this system names them, for what the log shows of
// a path (see diag/portable/FolderNames.h).
#include <string>

#include "diag/portable/FolderNames.h"

namespace diag {

// Read anew on each call, from the environment and the shell, in their long and short forms:
// %LOCALAPPDATA%, %APPDATA%, %TEMP%, %TMP%, %USERPROFILE%, %PROGRAMFILES%,
// %PROGRAMFILES(X86)%, and as account names %USERNAME%, the logged-on user's name and the
// profile folder's own name (which keeps an account's old name after a rename).
PlayerFolders ThisPlayer();

// The two below read ThisPlayer once and keep it until this is called: each opening of the log
// (diag::Start) calls it, since the environment may have changed in between.
void ForgetPlayerFolders();
// Reads them on the system's thread pool, for the lines that will ask.
void ReadPlayerFoldersSoon();

// A folder or file path as the log may show it, in UTF-8; the path in UTF-8 already.
std::string LoggedPath(const std::wstring& path);
std::string LoggedUtf8Path(std::string_view path);
// The same without waiting for the folders (for a crashing thread, which must not wait for the
// shell): a path is not shown at all while they are not read.
std::string LoggedUtf8PathAtOnce(std::string_view path);
// Reads the folders if they are not read yet, or waits for their reading.
void AwaitPlayerFolders();

// A reduced address in the ANSI code page as the log may show it: the player's folders masked
// where it names a local file.
std::string LoggedLocalAddress(const std::string& address);

}  // namespace diag
