#pragma once
// Splitting a GIF file into its frames, without decoding any image data: each frame becomes a
// stand-alone one-frame GIF (header, global colour table, the frame's blocks, trailer) that the
// system decoder can read. Every read stays inside the data; damaged data ends the parse there.
#include <cstddef>
#include <cstdint>

#include "app/portable/ImageLimit.h"

namespace controls {
namespace gif {

enum class BlockKind { Application, Comment, GraphicControl, PlainText, Image, Trailer, Unknown };

// Largest canvas or frame the picture control agrees to decode, in pixels per side and in total
// (the limit of every skin image).
constexpr int kMaxSide = 16384;
constexpr std::int64_t kMaxArea = images::kMaxPixels;
// Frames kept of one file. Frames are decoded only while they are shown, so a frame costs its
// record only (under 80 bytes); this bounds that list for a hostile file of tiny frames while
// leaving room for 1.8 hours of animation at 10 frames a second.
constexpr std::size_t kMaxFrames = 65536;
// Largest file the picture control reads.
constexpr std::uint64_t kMaxFileSize = 64ull * 1024 * 1024;

// Delay value of a frame without a graphic control extension.
constexpr unsigned kNoDelay = 0xFFFFFFFFu;

struct LogicalScreen {
    int width = 0;
    int height = 0;
    std::size_t colorTableSize = 0;  // bytes of the global colour table, 0 without one
};

struct Frame {
    std::size_t spanStart = 0;   // first byte of the frame's blocks in the data
    std::size_t spanLength = 0;  // bytes from the control extension (if any) through the image
    unsigned delay = kNoDelay;   // hundredths of a second, kNoDelay without a control extension
    int disposal = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int transparentIndex = -1;    // colour index left undrawn, -1 for none
    std::size_t imageOffset = 0;  // the image descriptor, 0 for a plain-text frame
    bool interlaced = false;
    std::size_t localTableSize = 0;  // bytes of the frame's own colour table, 0 without one
};

// The data starts with the three signature bytes "GIF" (the version is not examined).
bool HasSignature(const std::uint8_t* data, std::size_t size);

// Milliseconds to show a frame: its delay when that is 5 hundredths or more, else 100 ms.
unsigned FrameWaitMs(unsigned delay);

// True when a picture of this size can be decoded and shown: no side is zero and the size stays
// within the limits above.
bool SizeAcceptable(int width, int height);

class BlockParser {
  public:
    BlockParser(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // Reads the header and the logical screen descriptor and places the parser on the first
    // block. Fails when the data is too short for them or for the global colour table.
    bool ReadScreen();
    const LogicalScreen& Screen() const { return m_screen; }

    // Back to the first block after the header.
    void Rewind() { m_offset = FirstBlockOffset(); }
    std::size_t Offset() const { return m_offset; }

    BlockKind NextBlockKind() const;
    // Byte length of the block at the offset; -1 when it is unrecognised or does not end inside
    // the data.
    std::int64_t NextBlockLength() const;
    // Moves past the block at the offset; fails (offset unchanged) when its length is unknown.
    bool SkipBlock();

    // Moves past one frame (its extensions and its image); used for counting.
    bool SkipGraphicBlock();
    // Number of frames that can be skipped in a row from the offset, at most `limit`.
    std::size_t CountFrames(std::size_t limit);

    // Reads the next frame and moves past it; false when no further frame can be read.
    bool ExtractFrame(Frame& frame);
    // Size of the stand-alone GIF of a frame, and writing it (to a buffer of that size).
    std::size_t FrameStreamSize(const Frame& frame) const;
    void WriteFrameStream(const Frame& frame, std::uint8_t* out) const;

  private:
    std::size_t FirstBlockOffset() const { return 13 + m_screen.colorTableSize; }
    BlockKind KindAt(std::size_t offset) const;
    std::int64_t LengthAt(std::size_t offset) const;
    std::int64_t SubBlockChainLength(std::uint64_t offset) const;
    unsigned Read16(std::size_t offset) const;
    // Skips application and comment extensions; false when something else unskippable comes.
    bool SkipOtherExtensions();

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    LogicalScreen m_screen;
};

}  // namespace gif
}  // namespace controls
