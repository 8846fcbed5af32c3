// The launcher's texts as a skin sets them: a config.xml of the test's own written with them
// and read as at start-up, texts that no ANSI code page under test holds whole, and
// screenshots of what the windows then show.
#pragma once

#include <windows.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "GameRun.h"
#include "app/ConfigStore.h"
#include "app/portable/ConfigKeys.h"
#include "winlib/Text.h"

namespace skintexts {

// Chinese, then Ukrainian (Ї and є are in no Chinese code page, and no Cyrillic is in a
// Western one), then the key: a text shown in the place of another fails too.
inline std::wstring MixedText(const std::string& key) {
    return L"\x661F\x57DF \x0407\x0436\x0430\x043A \x0454 " + std::wstring(key.begin(), key.end());
}

using Entries = std::vector<std::pair<std::string, std::wstring>>;

// Every text key of the readers, with its MixedText.
inline Entries MixedTexts(std::initializer_list<skin::Reader> readers) {
    Entries entries;
    for (const skin::TextKey& text : skin::TextKeys())
        for (skin::Reader reader : readers)
            if (text.reader == reader) entries.push_back({text.name, MixedText(text.name)});
    return entries;
}

// Writes config.xml into the current directory: the configuration `base` (a UTF-8 file, the
// sample skin's for instance; none: no other key) with the entries added, and loads it into an
// emptied store as the launcher does at start.
inline void Load(const Entries& entries, const std::string& base = std::string()) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n</config>\n";
    if (!base.empty()) {
        std::ifstream in(base, std::ios::binary);
        xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string added;
    for (const auto& [key, text] : entries)
        added += "<" + key + ">" + winlib::ToNarrow(text.data(), text.size(), CP_UTF8) + "</" +
                 key + ">\n";
    xml.insert(xml.rfind("</config>"), added);
    std::ofstream("config.xml", std::ios::binary) << xml;
    CConfigStore::Instance().Reset({});
    CConfigStore::Instance().Load();
}

// A screenshot of the whole screen, as build\...\<name>.png beside this program (where the
// end-to-end runs keep theirs), taken with ImageMagick's import through xdotool's exec. True
// when the file was written.
inline bool Screenshot(const std::string& name) {
    using UnixName = char*(CDECL*)(const WCHAR*);
    static const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return false;
    wchar_t module[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    path.resize(path.rfind(L'\\') + 1);
    path += std::wstring(name.begin(), name.end()) + L".png";
    ::DeleteFileW(path.c_str());
    char* unixPath = unixName(path.c_str());
    if (!unixPath) return false;
    const std::string target = unixPath;
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    gamerun::Xdotool("exec --sync /usr/bin/import -window root \"" + target + "\"", 10000);
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace skintexts
