#include "diag/portable/FolderNames.h"

#include <algorithm>
#include <cstdint>

#include "diag/portable/Address.h"

namespace diag {

namespace {

// Bytes that start no UTF-8 character are matched as themselves, apart from every character.
const uint32_t kLoneByte = 0x110000;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSeparator(uint32_t c) {
    return c == '/' || c == '\\';
}

bool IsAsciiAlnum(uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Letters and digits of any script, as far as a name's edge needs to know.
bool IsWordCharacter(uint32_t c) {
    return IsAsciiAlnum(c) || (c >= 0x80 && c < kLoneByte);
}

// The bytes of a text from a place on, an escape read as the byte it stands for if asked.
class ByteReader {
  public:
    ByteReader(std::string_view text, size_t pos, bool escaped)
        : m_text(text), m_pos(pos), m_escaped(escaped) {}
    bool AtEnd() const { return m_pos >= m_text.size(); }
    size_t Pos() const { return m_pos; }
    unsigned char Next() {
        if (m_escaped && m_text[m_pos] == '%' && m_pos + 2 < m_text.size() &&
            HexValue(m_text[m_pos + 1]) >= 0 && HexValue(m_text[m_pos + 2]) >= 0) {
            const int value = HexValue(m_text[m_pos + 1]) * 16 + HexValue(m_text[m_pos + 2]);
            m_pos += 3;
            return static_cast<unsigned char>(value);
        }
        return static_cast<unsigned char>(m_text[m_pos++]);
    }

  private:
    std::string_view m_text;
    size_t m_pos;
    bool m_escaped;
};

// The next character; a byte that starts none is kLoneByte + the byte.
uint32_t NextCharacter(ByteReader& reader) {
    const unsigned char lead = reader.Next();
    if (lead < 0x80) return lead;
    int more = 0;
    uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        value = lead & 0x07;
    } else {
        return kLoneByte + lead;
    }
    ByteReader ahead = reader;
    for (int i = 0; i < more; ++i) {
        if (ahead.AtEnd()) return kLoneByte + lead;
        const unsigned char next = ahead.Next();
        if ((next & 0xC0) != 0x80) return kLoneByte + lead;
        value = (value << 6) | (next & 0x3F);
    }
    reader = ahead;
    return value;
}

// Upper case of the scripts that account and folder names mostly use.
uint32_t Folded(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c == 0x131) return 'I';
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~1u;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? c : c - 1;
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

// Where a match of `pattern` at `pos` ends in `text`; npos when it does not match there.
size_t MatchEnd(std::string_view text, size_t pos, std::string_view pattern, bool escaped) {
    ByteReader in(text, pos, escaped);
    ByteReader wanted(pattern, 0, false);
    while (!wanted.AtEnd()) {
        if (in.AtEnd()) return std::string_view::npos;
        const uint32_t a = NextCharacter(in);
        const uint32_t b = NextCharacter(wanted);
        if (IsSeparator(a) && IsSeparator(b)) continue;
        if (Folded(a) != Folded(b)) return std::string_view::npos;
    }
    return in.Pos();
}

uint32_t CharacterAt(std::string_view text, size_t pos, bool escaped) {
    if (pos >= text.size()) return 0;
    ByteReader reader(text, pos, escaped);
    return NextCharacter(reader);
}

uint32_t FirstCharacter(std::string_view text) {
    return CharacterAt(text, 0, false);
}

uint32_t LastCharacter(std::string_view text) {
    size_t pos = text.size();
    while (pos > 0 && (static_cast<unsigned char>(text[pos - 1]) & 0xC0) == 0x80 &&
           text.size() - pos < 3)
        --pos;
    if (pos > 0) --pos;
    return CharacterAt(text, pos, false);
}

std::string_view WithoutTrailingSeparators(std::string_view path) {
    while (!path.empty() && IsSeparator(static_cast<unsigned char>(path.back())))
        path.remove_suffix(1);
    return path;
}

bool HasTwoSegments(std::string_view path) {
    const size_t separator = path.find_first_of("/\\");
    return separator != std::string_view::npos && separator > 0 && separator + 1 < path.size();
}

bool HasWordCharacter(std::string_view name) {
    ByteReader reader(name, 0, false);
    while (!reader.AtEnd()) {
        if (IsWordCharacter(NextCharacter(reader))) return true;
    }
    return false;
}

struct Folder {
    std::string_view name;
    std::string_view path;
};

}  // namespace

std::string MaskFolders(std::string_view path, const PlayerFolders& player, bool escaped) {
    std::vector<Folder> folders;
    for (const KnownFolder& folder : player.folders) {
        const std::string_view trimmed = WithoutTrailingSeparators(folder.path);
        if (HasTwoSegments(trimmed)) folders.push_back({folder.name, trimmed});
    }
    std::stable_sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
        return a.path.size() > b.path.size();
    });
    std::vector<std::string_view> names;
    for (const std::string& name : player.accountNames) {
        if (HasWordCharacter(name)) names.push_back(name);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });

    std::string out;
    out.reserve(path.size());
    uint32_t previous = 0;  // the character before `pos`; 0 at the start and after a mark
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = std::string_view::npos;
        if (pos == 0 || IsSeparator(static_cast<unsigned char>(path[pos - 1]))) {
            for (const Folder& folder : folders) {
                end = MatchEnd(path, pos, folder.path, escaped);
                if (end != std::string_view::npos &&
                    (end == path.size() || IsSeparator(static_cast<unsigned char>(path[end])))) {
                    out += folder.name;
                    break;
                }
                end = std::string_view::npos;
            }
        }
        if (end == std::string_view::npos) {
            for (std::string_view name : names) {
                if (IsAsciiAlnum(FirstCharacter(name)) && IsWordCharacter(previous)) continue;
                end = MatchEnd(path, pos, name, escaped);
                if (end != std::string_view::npos &&
                    (!IsAsciiAlnum(LastCharacter(name)) ||
                     !IsWordCharacter(CharacterAt(path, end, escaped)))) {
                    out += kAccountMark;
                    break;
                }
                end = std::string_view::npos;
            }
        }
        // A match is never empty (see the guards above), so the walk always moves on.
        if (end != std::string_view::npos && end > pos) {
            pos = end;
            previous = 0;
            continue;
        }
        ByteReader reader(path, pos, escaped);
        previous = NextCharacter(reader);
        out.append(path.substr(pos, reader.Pos() - pos));
        pos = reader.Pos();
    }
    return out;
}

bool NamesLocalFile(std::string_view address) {
    const size_t scheme = SchemeLength(address);
    if (scheme == 0) return true;
    std::string name(address.substr(0, scheme));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; });
    return name == "file:";
}

std::string MaskLocalAddress(std::string_view address, const PlayerFolders& player) {
    if (!NamesLocalFile(address)) return std::string(address);
    const size_t scheme = SchemeLength(address);
    return std::string(address.substr(0, scheme)) +
           MaskFolders(address.substr(scheme), player, scheme > 0);
}

}  // namespace diag
