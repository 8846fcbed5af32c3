#pragma once
// What the player is told when config.xml cannot be used (missing, held by another program,
// unreadable, too large, not well-formed XML): a built-in Chinese text naming the file's full
// path and why, in a message box captioned "提示". The launcher then ends.
#include <string>

#include "app/ConfigStore.h"

// The message for the load `load`, which Usable() refuses.
std::wstring ConfigNoticeText(const CConfigStore::LoadResult& load);

// Shows that message, owned by no window (there is none yet), and returns when the player
// has closed it.
void ShowConfigNotice(const CConfigStore::LoadResult& load);
