/*
 * Turns the bytes of a GIF into frames composed on one canvas. SplitFrames walks the file twice,
 * first to count the frames and then to keep those that Drawable accepts; an Animation plays these
 * from its own copy of the bytes. DrawCurrent saves the area under a frame of disposal 3 and
 * decodes the LZW data straight onto the canvas; Advance then undoes the frame by its disposal
 * method and moves on. Meanwhile the canvas gathers a bounding box of what changed, until
 * TakeChanged empties it.
 */
#include "controls/portable/GifAnimation.h"

#include <algorithm>
#include <utility>

namespace controls {
namespace gif {
namespace {

constexpr unsigned kMaxCodes = 4096;  // 12-bit LZW codes
constexpr std::size_t kScreenTableOffset = 13;
constexpr std::size_t kDescriptorSize = 10;

// Reads LZW codes from the chain of data sub-blocks that starts at `offset`; every read stays
// inside the data.
class CodeReader {
  public:
    CodeReader(const std::uint8_t* data, std::size_t size, std::size_t offset)
        : m_data(data), m_size(size), m_offset(offset) {}

    bool Read(int width, unsigned& code) {
        // At most 11 bits are left when a byte is added, so codes of up to 12 bits need no more
        // than 19 of the 32 bits. Bits fill from the low end: at width 9 the bytes 0x00 0x03 give
        // 0x300, whose low nine bits are code 256, and the remaining 1 starts the next code.
        while (m_count < width) {
            std::uint8_t byte = 0;
            if (!NextByte(byte)) return false;
            m_bits |= static_cast<std::uint32_t>(byte) << m_count;
            m_count += 8;
        }
        code = m_bits & ((1u << width) - 1);
        m_bits >>= width;
        m_count -= width;
        return true;
    }

  private:
    bool NextByte(std::uint8_t& byte) {
        // A code may straddle two sub-blocks, since leftover bits stay in m_bits. The zero length
        // sets m_ended, so later reads fail instead of taking the bytes after the chain for
        // another block.
        while (m_blockLeft == 0) {
            if (m_ended || m_offset >= m_size) return false;
            m_blockLeft = m_data[m_offset++];
            if (m_blockLeft == 0) m_ended = true;
        }
        if (m_offset >= m_size) return false;
        byte = m_data[m_offset++];
        --m_blockLeft;
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset;
    std::size_t m_blockLeft = 0;
    bool m_ended = false;
    std::uint32_t m_bits = 0;
    int m_count = 0;
};

// Where the decoded pixels go: row by row, or in the four passes of an interlaced image.
class RowWalk {
  public:
    RowWalk(int width, int height, bool interlaced)
        : m_width(width), m_height(height), m_interlaced(interlaced) {}
    int X() const { return m_x; }
    int Y() const { return m_y; }
    bool Done() const { return m_y >= m_height; }
    void Next() {
        if (++m_x < m_width) return;
        m_x = 0;
        if (!m_interlaced) {
            ++m_y;
            return;
        }
        static const int kStart[] = {0, 4, 2, 1};
        static const int kStep[] = {8, 8, 4, 2};
        // A low image has no rows in some passes, so the loop below may skip several at once. With
        // height 5 the rows come as 0, 4, 2, 1, 3; after the last pass m_y stays at or beyond the
        // height, which is what Done tests.
        m_y += kStep[m_pass];
        while (m_y >= m_height && m_pass < 3) m_y = kStart[++m_pass];
    }

  private:
    int m_width;
    int m_height;
    bool m_interlaced;
    int m_x = 0;
    int m_y = 0;
    int m_pass = 0;
};

std::size_t TableOffset(const Frame& frame) {
    return frame.localTableSize ? frame.imageOffset + kDescriptorSize : kScreenTableOffset;
}

std::size_t TableSize(const LogicalScreen& screen, const Frame& frame) {
    return frame.localTableSize ? frame.localTableSize : screen.colorTableSize;
}

// Offset of the byte that gives the LZW code size.
std::size_t CodeSizeOffset(const Frame& frame) {
    return frame.imageOffset + kDescriptorSize + frame.localTableSize;
}

}  // namespace

Area Union(const Area& a, const Area& b) {
    // An empty area must not take part in the minimum: {10,10,20,20} joined with the default
    // {0,0,0,0} would otherwise grow to the canvas origin.
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return Area{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

Area FrameArea(const Frame& frame) {
    return Area{frame.left, frame.top, frame.left + frame.width, frame.top + frame.height};
}

bool Drawable(const std::uint8_t* data, std::size_t size, const LogicalScreen& screen,
              const Frame& frame) {
    // A frame from plain text keeps imageOffset 0 and is refused here.
    if (frame.imageOffset == 0 || !SizeAcceptable(frame.width, frame.height)) return false;
    if (TableSize(screen, frame) == 0) return false;
    const std::size_t codeSize = CodeSizeOffset(frame);
    if (codeSize >= size) return false;
    // Codes start one bit wider than this value, so 11 is the largest that still fits 12-bit codes
    // and the 4096-entry string table.
    return data[codeSize] >= 1 && data[codeSize] <= 11;
}

Split SplitFrames(const std::uint8_t* data, std::size_t size) {
    Split split;
    BlockParser parser(data, size);
    if (!parser.ReadScreen()) return split;
    split.screen = parser.Screen();
    split.frames = parser.CountFrames(kMaxFrames);
    // Counting moved the parser past the frames, so it has to go back before they are extracted.
    parser.Rewind();
    Frame frame;
    for (std::size_t index = 0; index < split.frames && parser.ExtractFrame(frame); ++index) {
        if (Drawable(data, size, split.screen, frame)) split.drawable.push_back(frame);
    }
    return split;
}

// The pixel count is taken from the clamped members, not the arguments, so a negative side gives
// an empty canvas. The stack has one entry more than the string table, for the extra byte of a
// code that is not in the table yet.
Canvas::Canvas(int width, int height, Pixel fill)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<std::size_t>(m_width) * m_height, fill),
      m_prefix(kMaxCodes),
      m_suffix(kMaxCodes),
      m_stack(kMaxCodes + 1) {}

Area Canvas::Clip(const Area& area) const {
    Area clipped{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, m_width),
                 std::min(area.bottom, m_height)};
    // An area wholly outside may still have top below bottom with a negative width; reducing it to
    // zeros keeps the row loops of the callers from running on a reversed range.
    return clipped.Empty() ? Area{} : clipped;
}

void Canvas::Changed(const Area& area) {
    m_changed = Union(m_changed, area);
}

Area Canvas::TakeChanged() {
    return std::exchange(m_changed, Area{});
}

void Canvas::Fill(const Area& area, Pixel colour) {
    const Area clipped = Clip(area);
    if (clipped.Empty()) return;
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        Pixel* row = &m_pixels[static_cast<std::size_t>(y) * m_width];
        std::fill(row + clipped.left, row + clipped.right, colour);
    }
    Changed(clipped);
}

void Canvas::SaveArea(const Area& area) {
    m_savedArea = Clip(area);
    // Set even when the clipped area is empty; the restore then succeeds and copies nothing.
    m_hasSaved = true;
    m_saved.clear();
    for (int y = m_savedArea.top; y < m_savedArea.bottom; ++y) {
        const Pixel* row = &m_pixels[static_cast<std::size_t>(y) * m_width];
        m_saved.insert(m_saved.end(), row + m_savedArea.left, row + m_savedArea.right);
    }
}

bool Canvas::RestoreArea() {
    if (!m_hasSaved) return false;
    // The copy serves once, so a second disposal of the same frame cannot put old pixels over
    // newer ones.
    m_hasSaved = false;
    const int width = m_savedArea.right - m_savedArea.left;
    const Pixel* from = m_saved.data();
    for (int y = m_savedArea.top; y < m_savedArea.bottom; ++y, from += width)
        std::copy(from, from + width,
                  &m_pixels[static_cast<std::size_t>(y) * m_width] + m_savedArea.left);
    Changed(m_savedArea);
    return true;
}

bool Canvas::DrawFrame(const std::uint8_t* data, std::size_t size, const LogicalScreen& screen,
                       const Frame& frame) {
    if (!Drawable(data, size, screen, frame)) return false;
    // Drawable proved the table and the code size byte lie inside the data.
    Pixel palette[256];
    const std::size_t entries = TableSize(screen, frame) / 3;
    const std::uint8_t* table = data + TableOffset(frame);
    for (std::size_t i = 0; i < entries; ++i)
        palette[i] = MakePixel(table[i * 3], table[i * 3 + 1], table[i * 3 + 2]);

    const std::size_t codeSizeOffset = CodeSizeOffset(frame);
    const int minCodeSize = data[codeSizeOffset];
    const unsigned clear = 1u << minCodeSize;
    const unsigned end = clear + 1;
    for (unsigned code = 0; code < clear; ++code) m_suffix[code] = static_cast<std::uint8_t>(code);

    // Marked before decoding, because a frame whose data breaks off has still changed some of its
    // pixels.
    Changed(Clip(FrameArea(frame)));
    CodeReader reader(data, size, codeSizeOffset + 1);
    RowWalk walk(frame.width, frame.height, frame.interlaced);
    int width = minCodeSize + 1;
    unsigned next = clear + 2;
    int previous = -1;  // no code yet since the last clear
    std::uint8_t first = 0;
    while (!walk.Done()) {
        unsigned code = 0;
        if (!reader.Read(width, code)) return false;
        if (code == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return false;

        std::size_t depth = 0;
        unsigned walkCode = code;
        if (previous < 0) {
            // With no previous string, the first code after a clear has to be a plain colour
            // index; anything higher would refer to entries that do not exist yet.
            if (code > clear) return false;
        } else if (code == next && next < kMaxCodes) {
            // The code names the entry that is only about to be added. If the previous string is 5
            // 6, this one is 5 6 5; the final 5 goes on the stack first because the stack is
            // emptied from the top.
            m_stack[depth++] = first;  // the previous string and its own first byte
            walkCode = static_cast<unsigned>(previous);
        } else if (code >= next) {
            return false;
        }
        // Strings are followed from their last byte to their first. An entry's prefix is always a
        // lower code than the entry itself, so the walk ends at a colour index and the stack
        // cannot overflow.
        while (walkCode > end) {
            m_stack[depth++] = m_suffix[walkCode];
            walkCode = m_prefix[walkCode];
        }
        first = static_cast<std::uint8_t>(walkCode);
        m_stack[depth++] = first;

        // The new entry is the previous string plus the first byte of this one. A full table
        // simply stops growing, and codes go on being read at 12 bits until the next clear.
        if (previous >= 0 && next < kMaxCodes) {
            m_prefix[next] = static_cast<std::uint16_t>(previous);
            m_suffix[next] = first;
            ++next;
        }
        // Wider codes from the point where the encoder's table, one entry ahead of this one,
        // needs them (with 1-bit images that is already after the first code).
        if (next >= (1u << width) && width < 12) ++width;
        previous = static_cast<int>(code);

        // A string longer than the pixels still to be filled is cut off here.
        while (depth > 0 && !walk.Done()) {
            const std::uint8_t index = m_stack[--depth];
            const int x = frame.left + walk.X();
            const int y = frame.top + walk.Y();
            if (index < entries && index != frame.transparentIndex && x < m_width && y < m_height)
                m_pixels[static_cast<std::size_t>(y) * m_width + x] = palette[index];
            walk.Next();
        }
    }
    return true;
}

Animation::Animation(std::vector<std::uint8_t> data, const LogicalScreen& screen,
                     std::vector<Frame> frames, Pixel initial, Pixel background)
    : m_data(std::move(data)),
      m_screen(screen),
      m_frames(std::move(frames)),
      m_background(background),
      m_canvas(screen.width, screen.height, initial) {
    const bool restores = std::any_of(m_frames.begin(), m_frames.end(),
                                      [](const Frame& f) { return f.disposal == 3; });
    // A saved area is clipped to the canvas, so room for the whole canvas is enough for whichever
    // frame is saved.
    if (restores)
        m_canvas.ReserveSavedArea(static_cast<std::size_t>(m_canvas.Width()) * m_canvas.Height());
}

// Other disposal values leave the frame on the canvas as the base for the next one. Method 3
// depends on the copy made by DrawCurrent; without one nothing changes.
void Animation::Dispose(const Frame& frame) {
    if (frame.disposal == 2)
        m_canvas.Fill(FrameArea(frame), m_background);
    else if (frame.disposal == 3)
        m_canvas.RestoreArea();
}

void Animation::Resume() {
    if (!m_frames.empty()) Dispose(m_frames[m_current]);
}

bool Animation::DrawCurrent() {
    if (m_frames.empty()) return false;
    const Frame& frame = m_frames[m_current];
    // Must come before drawing, or the copy would contain the frame that it is meant to remove.
    if (frame.disposal == 3) m_canvas.SaveArea(FrameArea(frame));
    return m_canvas.DrawFrame(m_data.data(), m_data.size(), m_screen, frame);
}

void Animation::Advance() {
    if (m_frames.empty()) return;
    // Disposal needs the old m_current, so it comes before the step to the next frame.
    Dispose(m_frames[m_current]);
    if (++m_current >= m_frames.size()) {
        m_current = 0;
        m_canvas.Fill(Area{0, 0, m_canvas.Width(), m_canvas.Height()}, m_background);
    }
}

}  // namespace gif
}  // namespace controls
