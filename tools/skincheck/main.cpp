// skincheck: reads a skin's config.xml and data folder the way the launcher does and reports
// what will not work. Exit status 0 when the skin is clean, 1 with findings, 2 when
// config.xml cannot be read.
#include <dirent.h>
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Version.h"
#include "tools/portable/ImageHeader.h"
#include "tools/portable/SkinCheck.h"
#include "tools/portable/SkinXml.h"

namespace {

const char kUsage[] =
    "usage: skincheck [--json] [--codepage N] [FOLDER | FOLDER/config.xml]\n"
    "  Checks config.xml and the data folder beside it (default: the current folder).\n"
    "  --codepage N  the ANSI code page of the players' systems (default 936)\n"
    "  --json        print the findings as JSON\n"
    "  --version     print the version of the launcher this checker belongs to\n"
    "  Exit status: 0 clean, 1 findings, 2 config.xml cannot be read.\n";

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    out = buffer.str();
    return true;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Converts with iconv; false when the text holds a sequence the source encoding lacks or a
// character the target lacks.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    char* source = const_cast<char*>(in.data());
    size_t left = in.size();
    char buffer[4096];
    bool ok = true;
    while (left > 0) {
        char* target = buffer;
        size_t room = sizeof(buffer);
        const size_t result = iconv(cd, &source, &left, &target, &room);
        out.append(buffer, static_cast<size_t>(target - buffer));
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

// The document as UTF-8, following its byte-order mark or its declared encoding.
bool ToUtf8(const std::string& bytes, std::string& utf8, std::string& why) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        if (Convert("UTF-8", "UTF-16", bytes, utf8)) return true;
        why = "the UTF-16 text is damaged";
        return false;
    }
    std::string encoding = skin::DeclaredEncoding(bytes);
    if (encoding.empty()) encoding = "utf-8";
    if (Convert("UTF-8", encoding.c_str(), bytes, utf8)) return true;
    why = "the text is not valid " + encoding;
    return false;
}

// Windows finds "Close.BMP" when asked for "close.bmp"; so does the check, one path part at a
// time, when the exact name is not there.
bool FindIgnoringCase(const std::string& folder, const std::string& relative, std::string& found) {
    std::string path = folder;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        DIR* dir = opendir(path.c_str());
        if (!dir) return false;
        std::string match;
        while (dirent* item = readdir(dir)) {
            if (strcasecmp(item->d_name, part.c_str()) == 0) {
                match = item->d_name;
                break;
            }
        }
        closedir(dir);
        if (match.empty()) return false;
        path += "/" + match;
    }
    found = path;
    return true;
}

class Probe {
  public:
    explicit Probe(std::string dataFolder) : m_data(std::move(dataFolder)) {}

    skin::ImageProbe operator()(const std::string& name) const {
        skin::ImageProbe probe;
        std::string relative = name;
        for (char& c : relative)
            if (c == '\\') c = '/';
        std::string path = m_data + "/" + relative;
        struct stat info;
        if (name.empty()) return probe;
        if (stat(path.c_str(), &info) != 0 &&
            (!FindIgnoringCase(m_data, relative, path) || stat(path.c_str(), &info) != 0))
            return probe;
        std::string bytes;
        if (S_ISDIR(info.st_mode) || !ReadFile(path, bytes)) {
            probe.state = skin::ImageProbe::State::Unreadable;
            return probe;
        }
        probe.state = skin::ImageProbe::State::Found;
        probe.header = skin::ReadImageHeader(bytes);
        if (probe.header.valid && probe.header.transparency == skin::Transparency::Unknown)
            ScanAlpha(probe);
        return probe;
    }

  private:
    static void ScanAlpha(skin::ImageProbe& probe) {
        const skin::ImageHeader& h = probe.header;
        std::string inflated;
        if (!Inflate(h.png.compressedData, inflated)) return;
        bool found = false;
        if (!skin::PngHasTransparentPixel(h.width, h.height, h.png, inflated, found)) return;
        probe.alphaScanned = true;
        probe.alphaHasTransparentPixel = found;
    }

    static bool Inflate(const std::string& in, std::string& out) {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) return false;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        char buffer[65536];
        int result = Z_OK;
        while (result == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof(buffer);
            result = inflate(&stream, Z_NO_FLUSH);
            out.append(buffer, sizeof(buffer) - stream.avail_out);
            // A skin image never inflates to more than this; stop a compression bomb.
            if (out.size() > (512u << 20)) result = Z_MEM_ERROR;
        }
        inflateEnd(&stream);
        return result == Z_STREAM_END;
    }

    std::string m_data;
};

int Fail(bool json, const std::string& file, const std::string& why) {
    if (json)
        std::cout << "{\"file\": " << skin::JsonString(file)
                  << ", \"error\": " << skin::JsonString(why) << "}\n";
    else
        std::cerr << file << ": " << why << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    std::string codePage = "936";
    std::string target = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--codepage" && i + 1 < argc) {
            codePage = argv[++i];
        } else if (arg == "--version") {
            std::cout << "skincheck " LAUNCHER_VERSION " (" LAUNCHER_ARCH ")\n";
            return 0;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << kUsage;
            return 2;
        } else {
            target = arg;
        }
    }

    std::string folder = target, file = target + "/config.xml";
    if (!IsDirectory(target)) {
        file = target;
        const size_t slash = target.find_last_of('/');
        folder = slash == std::string::npos ? "." : target.substr(0, slash);
    }

    std::string bytes, text, why;
    if (!ReadFile(file, bytes)) return Fail(json, file, "cannot be read");
    if (!ToUtf8(bytes, text, why)) return Fail(json, file, why);
    const skin::XmlDocument document = skin::ParseSkinXml(text);
    if (!document.ok)
        return Fail(json, file,
                    "not well-formed XML (line " + std::to_string(document.errorLine) + ": " +
                        document.error + "); the launcher would start with no configuration");

    std::vector<skin::Entry> entries;
    for (const skin::XmlEntry& node : document.entries)
        if (node.isElement) entries.push_back({node.name, node.text, node.line});

    const std::string codePageName = "CP" + codePage;
    {
        std::string probe;
        if (!Convert(codePageName.c_str(), "UTF-8", "a", probe)) {
            std::cerr << "unknown code page " << codePage << "\n";
            return 2;
        }
    }
    skin::CheckEnvironment env;
    env.representable = [&codePageName](const std::string& utf8) {
        std::string converted;
        return Convert(codePageName.c_str(), "UTF-8", utf8, converted);
    };
    env.probeImage = Probe(folder + "/data");

    const std::vector<skin::Finding> findings = skin::CheckSkin(entries, env);
    std::cout << (json ? skin::FormatJson(file, findings) : skin::FormatText(file, findings));
    return findings.empty() ? 0 : 1;
}
