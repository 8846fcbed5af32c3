// skincheck: reads a skin's config.xml and data folder the way the launcher does and reports
// what will not work. Exit status 0 when the skin is clean, 1 with findings, 2 when
// config.xml cannot be read or the command line is wrong.
#include <dirent.h>
#include <libpsl.h>
#include <strings.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Version.h"
#include "app/portable/ImageHeader.h"
#include "tools/skincheck/SkinCheck.h"
#include "tools/skincheck/ConfigReader.h"

namespace {

// Turns a command line into a report on one skin. main settles the options and the code page,
// works out which config.xml and data folder are meant, and ends early if the size check, the read
// or the XML parse fails. Otherwise it hands the parsed entries to CheckSkin with a
// CheckEnvironment whose callbacks do the outside work: Probe looks up and decodes images,
// PageReader fetches the head of a page, and the others answer for the code page and public
// suffixes. Probe and PageReader share the FindIgnoringCase fallback and report trouble as a state
// in their result, while main turns its own failures into an exit status through Fail.
const char kUsage[] =
    "usage: skincheck [--json] [--codepage N] [FOLDER | FOLDER/config.xml]\n"
    "  Checks config.xml and the data folder beside it (default: the current folder).\n"
    "  --codepage N  the ANSI code page of the players' systems (default 936)\n"
    "  --json        print the findings as JSON\n"
    "  --version     print the version of the launcher this checker belongs to\n"
    "  Exit status: 0 clean, 1 findings, 2 config.xml cannot be read or a bad option.\n";

// Assigns out only on success, so a failed read leaves the caller's string as it was. An empty
// file counts as success: inserting no characters sets the fail flag on buffer, and the test looks
// at in.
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

// Windows finds "Close.BMP" when asked for "close.bmp"; so does the check, one path part at a
// time, when the exact name is not there.
bool FindIgnoringCase(const std::string& folder, const std::string& relative, std::string& found) {
    std::string path = folder;
    size_t start = 0;
    // For "img/close.bmp" (13 characters) the first pass takes "img" and sets start to 4, the
    // second takes "close.bmp" and sets start to 14, which ends the loop. Empty parts from doubled
    // or trailing slashes are skipped.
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
                // Copied before closedir, because d_name belongs to the directory stream. If
                // several names differ only in case, the first one readdir returns wins.
                match = item->d_name;
                break;
            }
        }
        closedir(dir);
        if (match.empty()) return false;
        path += "/" + match;
    }
    // Written only once every part has matched, so the caller's path survives a failed search.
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
        // Without this test an empty name would resolve to the data folder itself and come back as
        // Unreadable instead of Missing.
        if (name.empty()) return probe;
        // The exact name is tried first. When the fallback finds another spelling, path has
        // changed and the second stat must fill info for it, since the directory test below relies
        // on info.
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
        probe.extent = skin::ReadImageExtent(bytes);
        // The launcher would not decode a refused image; neither does the checker.
        if (probe.header.valid && skin::Refusal(probe.extent).empty() &&
            probe.header.transparency == skin::Transparency::Unknown)
            ScanAlpha(probe);
        return probe;
    }

  private:
    // Pixels that cannot be decoded make the image damaged: the launcher could not load it.
    static void ScanAlpha(skin::ImageProbe& probe) {
        skin::ImageHeader& h = probe.header;
        std::string inflated;
        // Stays local until both steps succeed; on failure alphaScanned remains false, so the
        // result never claims a scan that did not finish.
        bool found = false;
        if (!Inflate(h.png.compressedData, inflated) ||
            !skin::PngHasTransparentPixel(h.width, h.height, h.png, inflated, found)) {
            h.valid = false;
            h.problem = skin::kUndecodablePixels;
            return;
        }
        probe.alphaScanned = true;
        probe.alphaHasTransparentPixel = found;
    }

    // Expands a whole zlib stream, appending to out, which the caller passes in empty. Only
    // Z_STREAM_END counts as success: truncated input leaves inflate unable to progress, it
    // returns an error code, and the loop ends with a false result.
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
            // avail_out is the space left over, so the difference is what this pass produced. An
            // output of 100,000 bytes arrives as 65,536 and then 34,464.
            out.append(buffer, sizeof(buffer) - stream.avail_out);
            // A skin image never inflates to more than this; stop a compression bomb.
            if (out.size() > (512u << 20)) result = Z_MEM_ERROR;
        }
        // Reached from every way out of the loop, the size limit included, so zlib's internal
        // state is released each time.
        inflateEnd(&stream);
        return result == Z_STREAM_END;
    }

    std::string m_data;
};

// The operator's error page: where it is and its first bytes.
class PageReader {
  public:
    explicit PageReader(std::string dataFolder) : m_data(std::move(dataFolder)) {}

    skin::PageProbe operator()(const std::string& name) const {
        skin::PageProbe probe;
        std::string relative = name;
        for (char& c : relative)
            if (c == '\\') c = '/';
        std::string path = m_data + "/" + relative;
        struct stat info;
        if (stat(path.c_str(), &info) != 0 &&
            (!FindIgnoringCase(m_data, relative, path) || stat(path.c_str(), &info) != 0))
            return probe;
        std::ifstream in(path, std::ios::binary);
        // Opening a directory as a stream can succeed on Linux, so the directory test is needed
        // besides the stream's own state.
        if (S_ISDIR(info.st_mode) || !in) {
            probe.state = skin::PageProbe::State::Unreadable;
            return probe;
        }
        // Sized to the limit first, then cut to what was read. A 1,000-byte page sets the eof and
        // fail flags but gives gcount 1,000 and still counts as Found; only bad makes it
        // Unreadable.
        probe.head.resize(skin::kPageHead);
        in.read(&probe.head[0], static_cast<std::streamsize>(probe.head.size()));
        probe.head.resize(static_cast<size_t>(in.gcount()));
        probe.state = in.bad() ? skin::PageProbe::State::Unreadable : skin::PageProbe::State::Found;
        return probe;
    }

  private:
    std::string m_data;
};

// Returns the status so that callers can write "return Fail(...)". JSON goes to standard output
// like a normal report, plain text to standard error.
int Fail(bool json, const std::string& file, const std::string& why) {
    if (json)
        std::cout << skin::FormatJsonError(file, why);
    else
        std::cerr << (file.empty() ? "" : file + ": ") << why << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Decided first, so that every status-2 report, a bad option's too, comes as JSON.
    bool json = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--json") json = true;
    std::string codePage = "936";
    std::string target = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            continue;
        } else if (arg == "--codepage" && i + 1 < argc) {
            // Steps over the value, so the loop does not take the number for the target folder.
            codePage = argv[++i];
        } else if (arg == "--codepage") {
            return Fail(json, "", "--codepage needs a code page number");
        } else if (arg == "--version") {
            std::cout << "skincheck " LAUNCHER_VERSION " (" LAUNCHER_ARCH ")\n";
            return 0;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            if (!json) std::cerr << kUsage;
            return Fail(json, "", "unknown option " + arg);
        } else {
            target = arg;
        }
    }

    const skin::CodePage players(codePage);
    if (!players.Known()) return Fail(json, "", "unknown code page " + codePage);

    std::string folder = target, file = target + "/config.xml";
    // A target that is not a directory, or does not exist, is taken as the config file itself.
    // "skins/a/config.xml" gives the folder "skins/a", and a bare "config.xml" gives ".".
    if (!IsDirectory(target)) {
        file = target;
        const size_t slash = target.find_last_of('/');
        folder = slash == std::string::npos ? "." : target.substr(0, slash);
    }

    // A file the launcher would refuse for its size is not read either.
    struct stat info;
    // If stat fails, nothing is reported here; the ReadFile below then gives the status-2 error.
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        const std::vector<skin::Finding> size =
            skin::CheckConfigSize(static_cast<uint64_t>(info.st_size));
        if (!size.empty()) {
            std::cout << (json ? skin::FormatJson(file, size) : skin::FormatText(file, size));
            return 1;
        }
    }
    std::string bytes;
    if (!ReadFile(file, bytes)) return Fail(json, file, "cannot be read");
    const skin::ConfigDocument document = skin::ReadConfigXml(bytes);
    if (!document.ok)
        return Fail(json, file,
                    "not well-formed XML (line " + std::to_string(document.errorLine) + ": " +
                        document.error + "); the launcher would tell the player so and end");

    skin::CheckEnvironment env;
    // Captures players by reference, so players must outlive env; both are locals of main.
    env.representable = [&players](const std::string& utf8) { return players.Represents(utf8); };
    env.probeImage = Probe(folder + "/data");
    env.probePage = PageReader(folder + "/data");
    // The public suffix list that Debian packages, read through libpsl.
    static const psl_ctx_t* const suffixes = psl_latest(nullptr);
    // Needs no capture because suffixes is static. The name is copied into a std::string since a
    // string_view need not end in a null character, which libpsl requires. If no list could be
    // loaded, the answer is false for every name.
    env.isPublicSuffix = [](std::string_view name) {
        return suffixes && psl_is_public_suffix(suffixes, std::string(name).c_str()) != 0;
    };

    skin::LoginPagePlace page;
    const std::vector<skin::Finding> findings =
        skin::CheckSkin(skin::KeyEntries(document), env, &page);
    // page is filled in by CheckSkin, so the formatting has to come after that call.
    std::cout << (json ? skin::FormatJson(file, findings, &page)
                       : skin::FormatText(file, findings, &page));
    return findings.empty() ? 0 : 1;
}
