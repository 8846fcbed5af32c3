#pragma once
// Builds small GIF files byte by byte for tests, benchmarks and fuzz seeds. The image data is
// real LZW that any decoder reads: by default literal codes only, with a clear code often enough
// that the code width never grows; after Compressed() a full LZW string table whose codes widen
// up to 12 bits.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testgif {

struct Rgb {
    std::uint8_t r, g, b;
};

class GifBuilder {
  public:
    // Header and logical screen; `colors` becomes the global colour table (padded to a power of
    // two, at least 2 entries); an empty list gives no global table.
    GifBuilder& Screen(int width, int height, const std::vector<Rgb>& colors) {
        Append("GIF89a");
        Put16(width);
        Put16(height);
        if (colors.empty()) {
            m_bytes.push_back(0);
        } else {
            int bits = TableBits(colors.size());
            m_bytes.push_back(static_cast<std::uint8_t>(0x80 | 0x70 | (bits - 1)));
        }
        m_bytes.push_back(0);  // background colour index
        m_bytes.push_back(0);  // aspect ratio
        if (!colors.empty()) PutTable(colors);
        return *this;
    }

    GifBuilder& Control(unsigned delay, int disposal, int transparentIndex = -1) {
        m_bytes.insert(m_bytes.end(), {0x21, 0xF9, 0x04});
        m_bytes.push_back(
            static_cast<std::uint8_t>((disposal & 7) << 2 | (transparentIndex >= 0 ? 1 : 0)));
        Put16(static_cast<int>(delay));
        m_bytes.push_back(static_cast<std::uint8_t>(transparentIndex >= 0 ? transparentIndex : 0));
        m_bytes.push_back(0);
        return *this;
    }

    // A looping extension by default: one sub-block of 3 bytes (01, loop count 0).
    GifBuilder& Application(const std::string& data = std::string("\x01\x00\x00", 3)) {
        m_bytes.insert(m_bytes.end(), {0x21, 0xFF, 0x0B});
        Append("NETSCAPE2.0");
        PutSubBlocks(data);
        return *this;
    }

    GifBuilder& Comment(const std::string& text) {
        m_bytes.insert(m_bytes.end(), {0x21, 0xFE});
        PutSubBlocks(text);
        return *this;
    }

    GifBuilder& PlainText(const std::string& text) {
        m_bytes.insert(m_bytes.end(), {0x21, 0x01, 0x0C});
        for (int i = 0; i < 12; ++i) m_bytes.push_back(0);
        PutSubBlocks(text);
        return *this;
    }

    // An image of one colour index; `localColors` adds a local colour table.
    GifBuilder& Image(int left, int top, int width, int height, std::uint8_t index,
                      const std::vector<Rgb>& localColors = {}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, index);
        return ImagePixels(left, top, width, height, pixels, localColors);
    }

    // `pixels` row by row from the top; an interlaced image stores them in its four passes.
    GifBuilder& ImagePixels(int left, int top, int width, int height,
                            const std::vector<std::uint8_t>& pixels,
                            const std::vector<Rgb>& localColors = {}) {
        m_bytes.push_back(0x2C);
        Put16(left);
        Put16(top);
        Put16(width);
        Put16(height);
        const std::uint8_t interlace = m_interlaceNext ? 0x40 : 0;
        if (localColors.empty()) {
            m_bytes.push_back(interlace);
        } else {
            m_bytes.push_back(
                static_cast<std::uint8_t>(0x80 | interlace | (TableBits(localColors.size()) - 1)));
            PutTable(localColors);
        }
        const std::vector<std::uint8_t> stored =
            m_interlaceNext ? InterlaceOrder(pixels, width, height) : pixels;
        m_interlaceNext = false;
        if (m_compress)
            PutCompressedLzw(stored);
        else
            PutLzw(stored);
        return *this;
    }

    // Images from here on get real LZW with codes of `minCodeSize` + 1 bits and more; with
    // `clearWhenFull` false a full string table is kept until the image ends.
    GifBuilder& Compressed(int minCodeSize = 8, bool clearWhenFull = true) {
        m_compress = true;
        m_minCodeSize = minCodeSize;
        m_clearWhenFull = clearWhenFull;
        return *this;
    }

    // The next image is stored interlaced.
    GifBuilder& Interlaced() {
        m_interlaceNext = true;
        return *this;
    }

    GifBuilder& Trailer() {
        m_bytes.push_back(0x3B);
        return *this;
    }

    GifBuilder& Raw(const std::vector<std::uint8_t>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }

    std::size_t Size() const { return m_bytes.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::string String() const { return std::string(m_bytes.begin(), m_bytes.end()); }

  private:
    static int TableBits(std::size_t count) {
        int bits = 1;
        while ((std::size_t{1} << bits) < count && bits < 8) ++bits;
        return bits;
    }

    void Append(const char* text) {
        for (; *text; ++text) m_bytes.push_back(static_cast<std::uint8_t>(*text));
    }

    void Put16(int value) {
        m_bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        m_bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }

    void PutTable(const std::vector<Rgb>& colors) {
        std::size_t entries = std::size_t{1} << TableBits(colors.size());
        for (std::size_t i = 0; i < entries; ++i) {
            Rgb c = i < colors.size() ? colors[i] : Rgb{0, 0, 0};
            m_bytes.insert(m_bytes.end(), {c.r, c.g, c.b});
        }
    }

    void PutSubBlocks(const std::string& data) {
        for (std::size_t pos = 0; pos < data.size(); pos += 255) {
            std::size_t n = data.size() - pos < 255 ? data.size() - pos : 255;
            m_bytes.push_back(static_cast<std::uint8_t>(n));
            m_bytes.insert(m_bytes.end(), data.begin() + pos, data.begin() + pos + n);
        }
        m_bytes.push_back(0);
    }

    void PutLzw(const std::vector<std::uint8_t>& pixels) {
        const int minCodeSize = 8;
        const unsigned clear = 1u << minCodeSize;
        const unsigned end = clear + 1;
        const int width = minCodeSize + 1;
        // Each code after the first one following a clear adds a table entry; stay well below
        // the point where the decoder widens its codes.
        const std::size_t run = (std::size_t{1} << minCodeSize) - 3;
        std::string packed;
        unsigned long long bits = 0;
        int count = 0;
        auto emit = [&](unsigned code) {
            bits |= static_cast<unsigned long long>(code) << count;
            count += width;
            while (count >= 8) {
                packed.push_back(static_cast<char>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if (i % run == 0) emit(clear);
            emit(pixels[i]);
        }
        emit(end);
        if (count > 0) packed.push_back(static_cast<char>(bits & 0xFF));
        m_bytes.push_back(static_cast<std::uint8_t>(minCodeSize));
        PutSubBlocks(packed);
    }

    static std::vector<std::uint8_t> InterlaceOrder(const std::vector<std::uint8_t>& pixels,
                                                    int width, int height) {
        std::vector<std::uint8_t> stored;
        const int start[] = {0, 4, 2, 1};
        const int step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = start[pass]; y < height; y += step[pass]) {
                auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
                stored.insert(stored.end(), row, row + width);
            }
        }
        return stored;
    }

    // The usual encoder: a string table keyed by (code, next pixel); the code width grows when
    // the decoder's table, one entry behind this one, reaches the next power of two.
    void PutCompressedLzw(const std::vector<std::uint8_t>& pixels) {
        // Many frames of a long animation share their pixels: encode those once.
        if (pixels != m_lastPixels || m_minCodeSize != m_lastCodeSize ||
            m_clearWhenFull != m_lastClearWhenFull) {
            m_lastPixels = pixels;
            m_lastCodeSize = m_minCodeSize;
            m_lastClearWhenFull = m_clearWhenFull;
            m_lastPacked = CompressedLzw(pixels);
        }
        m_bytes.push_back(static_cast<std::uint8_t>(m_minCodeSize));
        PutSubBlocks(m_lastPacked);
    }

    std::string CompressedLzw(const std::vector<std::uint8_t>& pixels) const {
        const unsigned clear = 1u << m_minCodeSize;
        const unsigned end = clear + 1;
        std::string packed;
        unsigned long long bits = 0;
        int count = 0;
        auto emit = [&](unsigned code, int width) {
            bits |= static_cast<unsigned long long>(code) << count;
            count += width;
            while (count >= 8) {
                packed.push_back(static_cast<char>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        std::map<std::uint32_t, unsigned> table;
        int width = 0;
        unsigned next = 0;
        int sinceClear = 0;
        auto reset = [&] {
            table.clear();
            width = m_minCodeSize + 1;
            next = clear + 2;
            sinceClear = 0;
        };
        reset();
        emit(clear, width);
        if (!pixels.empty()) {
            unsigned prefix = pixels[0];
            for (std::size_t i = 1; i < pixels.size(); ++i) {
                const std::uint32_t key = prefix << 8 | pixels[i];
                auto found = table.find(key);
                if (found != table.end()) {
                    prefix = found->second;
                    continue;
                }
                emit(prefix, width);
                ++sinceClear;
                if (next < 4096) {
                    table[key] = next++;
                    if (next > (1u << width) && width < 12) ++width;
                }
                prefix = pixels[i];
                if (next == 4096 && m_clearWhenFull) {
                    emit(clear, width);
                    reset();
                }
            }
            emit(prefix, width);
            ++sinceClear;
            // The decoder adds an entry for that last code too, which may widen the end code.
            if (sinceClear > 1 && next == (1u << width) && width < 12) ++width;
        }
        emit(end, width);
        if (count > 0) packed.push_back(static_cast<char>(bits & 0xFF));
        return packed;
    }

    std::vector<std::uint8_t> m_bytes;
    std::vector<std::uint8_t> m_lastPixels;
    int m_lastCodeSize = 0;
    bool m_lastClearWhenFull = true;
    std::string m_lastPacked;
    bool m_compress = false;
    int m_minCodeSize = 8;
    bool m_clearWhenFull = true;
    bool m_interlaceNext = false;
};

}  // namespace testgif
