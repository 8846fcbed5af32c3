#pragma once
// The keys a window asked the configuration for, checked against the launcher's table of keys:
// a key read under a name the table lacks is one the log would call unknown in every skin.
#include <set>
#include <string>

#include "app/ConfigStore.h"
#include "app/portable/ConfigKeys.h"

namespace askedkeys {

// Every key in the store, which after Reset({}) holds exactly the keys asked for since.
inline std::set<std::string> Asked() {
    std::set<std::string> asked;
    for (const auto& entry : CConfigStore::Instance().Table()) asked.insert(entry.first);
    return asked;
}

// Asked keys that the table does not have.
inline std::set<std::string> NotInTheTable(const std::set<std::string>& asked) {
    std::set<std::string> unknown;
    skin::ValueKind kind;
    for (const std::string& key : asked)
        if (!skin::FindKey(key, kind)) unknown.insert(key);
    return unknown;
}

// The table's keys of `reader` that were not asked, but for `later` (read when the player
// uses something, not when the window opens).
inline std::set<std::string> NotAsked(const std::set<std::string>& asked, skin::Reader reader,
                                      const std::set<std::string>& later) {
    std::set<std::string> missing;
    for (const skin::KeyInfo& key : skin::KnownKeys())
        if (key.reader == reader && !asked.count(key.name) && !later.count(key.name))
            missing.insert(key.name);
    return missing;
}

}  // namespace askedkeys
