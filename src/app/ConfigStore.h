#pragma once
// The process-wide table of configuration keys and values, read once from "config.xml".
#include <cstdint>
#include <map>
#include <string>

#include "app/portable/ConfigFile.h"
#include "winlib/String.h"

class CConfigStore {
  public:
    // The one store; the first call creates it and initialises COM for this thread.
    static CConfigStore& Instance();

    // Fills the table from "config.xml" in the current directory. Any failure leaves the
    // table as it is (empty at start-up) and is told by LastLoad: the launcher does not start
    // without its configuration. A file another program holds is waited for a moment.
    void Load();

    // The value of a key; an undefined key reads as (and is recorded as) empty text.
    const std::string& Value(const std::string& key);
    void CopyValue(const std::string& key, CString& out) { out = Value(key).c_str(); }
    int IntValue(const std::string& key);
    std::string ImagePath(const std::string& key);
    // The value in UTF-16 as config.xml writes it, in the file's own encoding: it keeps the
    // characters the ANSI code page lacks. Recorded like Value. A table given by Reset has
    // only its 8-bit values, read in the ANSI code page.
    std::wstring WideValue(const std::string& key);
    // One of the launcher's own texts (skin::TextKeys): the key's wide value, or the built-in
    // text when the key is absent or empty.
    std::wstring Text(const std::string& key);

    // The login background under the program's own folder: <folder>\data\<login_bg>.
    std::string LoginBackgroundPath();
    // The same in UTF-16, for opening the file: the folder is read with the wide API, so a
    // folder name with characters outside the ANSI code page keeps them.
    std::wstring LoginBackgroundPathW();

    using FileState = configfile::FileState;

    // How the last Load went, for the log and the player: the file's fate, and the XML
    // parser's own account when it refused the file (reason in the ANSI code page; line and
    // column 0 when the parser gives none).
    struct LoadResult {
        bool parserAvailable = false;
        std::wstring path;  // the full path of the file looked for
        FileState file = FileState::Missing;
        unsigned long systemError = 0;  // why the file could not be opened or read
        uint64_t size = 0;              // the file's size, when it could be opened
        bool loaded = false;
        long errorCode = 0;
        std::string reason;
        long line = 0;
        long column = 0;
        // The bytes the parser refused, for a second reading that names a line.
        std::string refusedBytes;

        bool Usable() const { return parserAvailable && file == FileState::Read && loaded; }
    };
    const LoadResult& LastLoad() const { return m_lastLoad; }

    // Replaces the table (tests and tools that read a configuration another way).
    void Reset(std::map<std::string, std::string> table) {
        m_table = std::move(table);
        m_wide.clear();
    }
    const std::map<std::string, std::string>& Table() const { return m_table; }

  private:
    CConfigStore() = default;
    std::map<std::string, std::string> m_table;
    std::map<std::string, std::wstring> m_wide;  // the values as the parser gave them
    LoadResult m_lastLoad;
};
