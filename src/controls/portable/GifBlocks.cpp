/*
 * Walks the blocks of a GIF held in memory and describes its frames without decoding pixels.
 * ReadScreen must succeed first, as it sets the screen data and the offset of the first block. All
 * movement rests on LengthAt, which measures a block to its end or returns -1, and on SkipBlock,
 * which advances m_offset only over a block that fits. CountFrames and ExtractFrame both move that
 * one offset, and WriteFrameStream turns an extracted frame into a GIF of its own.
 */
#include "controls/portable/GifBlocks.h"

#include <cstring>

namespace controls {
namespace gif {
namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kApplicationLabel = 0xFF;
constexpr std::uint8_t kCommentLabel = 0xFE;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kPlainTextLabel = 0x01;
constexpr std::size_t kHeaderSize = 13;  // signature, version, logical screen descriptor

// Bytes of a colour table announced by a packed byte (bit 7 set, size in bits 0-2), else 0.
std::size_t ColorTableSize(std::uint8_t packed) {
    // The table has 2^(n+1) entries of three bytes: 0x80 gives 6 bytes, 0xF7 gives 768.
    if ((packed & 0x80) == 0) return 0;
    return 3u << ((packed & 7) + 1);
}

bool IsFrameImage(BlockKind kind) {
    return kind == BlockKind::Image || kind == BlockKind::PlainText;
}

}  // namespace

bool HasSignature(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F';
}

unsigned FrameWaitMs(unsigned delay) {
    // Delays are in hundredths of a second. Very short ones are slowed to 100 ms, so 4 waits
    // longer than 5, which gives 50 ms.
    if (delay == kNoDelay || delay < 5) return 100;
    return delay * 10;
}

bool SizeAcceptable(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    // The product is taken in 64 bits so that two large sides cannot overflow before the
    // comparison.
    return static_cast<std::int64_t>(width) * height <= kMaxArea;
}

bool BlockParser::ReadScreen() {
    // The 13 header bytes have to be present before the fixed offsets below are read.
    if (!HasSignature(m_data, m_size) || m_size < kHeaderSize) return false;
    m_screen.width = static_cast<int>(Read16(6));
    m_screen.height = static_cast<int>(Read16(8));
    m_screen.colorTableSize = ColorTableSize(m_data[10]);
    if (m_size < FirstBlockOffset()) return false;
    m_offset = FirstBlockOffset();
    return true;
}

unsigned BlockParser::Read16(std::size_t offset) const {
    // Low byte first: 0x40 0x01 reads as 320. There is no bounds check, so callers prove
    // beforehand that both bytes are inside the data.
    return static_cast<unsigned>(m_data[offset]) | (static_cast<unsigned>(m_data[offset + 1]) << 8);
}

BlockKind BlockParser::KindAt(std::size_t offset) const {
    if (offset >= m_size) return BlockKind::Unknown;
    switch (m_data[offset]) {
        case kImageSeparator:
            return BlockKind::Image;
        case kTrailer:
            return BlockKind::Trailer;
        case kExtensionIntroducer:
            break;
        default:
            return BlockKind::Unknown;
    }
    if (offset + 1 >= m_size) return BlockKind::Unknown;
    switch (m_data[offset + 1]) {
        case kApplicationLabel:
            return BlockKind::Application;
        case kCommentLabel:
            return BlockKind::Comment;
        case kGraphicControlLabel:
            return BlockKind::GraphicControl;
        case kPlainTextLabel:
            return BlockKind::PlainText;
        default:
            return BlockKind::Unknown;
    }
}

std::int64_t BlockParser::SubBlockChainLength(std::uint64_t offset) const {
    // The length includes the terminator: a block of three bytes, stored as 3 a b c 0, gives 5,
    // and a lone zero gives 1. The 64-bit position cannot wrap while adding block sizes.
    std::uint64_t pos = offset;
    while (pos < m_size) {
        std::uint8_t size = m_data[pos];
        if (size == 0) return static_cast<std::int64_t>(pos + 1 - offset);
        pos += size + 1u;
    }
    return -1;  // the chain runs off the end of the data without its terminator
}

std::int64_t BlockParser::LengthAt(std::size_t offset) const {
    // The bytes before the sub-block chain. For an image these are the ten descriptor bytes, its
    // colour table and the LZW code size byte, so a 12-byte table makes 23.
    std::uint64_t fixed = 0;
    switch (KindAt(offset)) {
        case BlockKind::Application:
            fixed = 14;
            break;
        case BlockKind::Comment:
            fixed = 2;
            break;
        case BlockKind::GraphicControl:
            fixed = 8;
            break;
        case BlockKind::PlainText:
            fixed = 15;
            break;
        case BlockKind::Image:
            if (offset + 9 >= m_size) return -1;
            fixed = 11 + ColorTableSize(m_data[offset + 9]);
            break;
        case BlockKind::Trailer:
            return 1;
        case BlockKind::Unknown:
            return -1;
    }
    std::uint64_t end = static_cast<std::uint64_t>(offset) + fixed;
    if (end > m_size) return -1;
    // The eight bytes of a graphic control already include its terminator; looking for a chain
    // after them would swallow the next block.
    if (KindAt(offset) == BlockKind::GraphicControl) return static_cast<std::int64_t>(fixed);
    std::int64_t chain = SubBlockChainLength(end);
    if (chain < 0) return -1;
    return static_cast<std::int64_t>(fixed) + chain;
}

BlockKind BlockParser::NextBlockKind() const {
    return KindAt(m_offset);
}

std::int64_t BlockParser::NextBlockLength() const {
    return LengthAt(m_offset);
}

bool BlockParser::SkipBlock() {
    std::int64_t length = NextBlockLength();
    // On failure the offset stays on the damaged block.
    if (length <= 0 || static_cast<std::uint64_t>(m_offset) + length > m_size) return false;
    m_offset += static_cast<std::size_t>(length);
    return true;
}

bool BlockParser::SkipOtherExtensions() {
    for (;;) {
        BlockKind kind = NextBlockKind();
        // True says only that no application or comment block is next; it may also be the trailer
        // or unknown data, so callers check the kind themselves.
        if (kind != BlockKind::Application && kind != BlockKind::Comment) return true;
        if (!SkipBlock()) return false;
    }
}

bool BlockParser::SkipGraphicBlock() {
    if (!SkipOtherExtensions()) return false;
    BlockKind kind = NextBlockKind();
    if (kind == BlockKind::GraphicControl) {
        if (!SkipBlock()) return false;
        // A graphic control belongs to the next image or plain text, even with other extensions in
        // between. Reaching the trailer or damaged data first means there is no frame.
        for (;;) {
            kind = NextBlockKind();
            if (IsFrameImage(kind)) break;
            if (kind == BlockKind::Unknown || kind == BlockKind::Trailer || !SkipBlock()) {
                return false;
            }
        }
        return SkipBlock();
    }
    if (IsFrameImage(kind)) return SkipBlock();
    return false;
}

std::size_t BlockParser::CountFrames(std::size_t limit) {
    std::size_t count = 0;
    while (count < limit && SkipGraphicBlock()) ++count;
    return count;
}

bool BlockParser::ExtractFrame(Frame& frame) {
    // Accepts the same block sequences as SkipGraphicBlock, so that the frames extracted match
    // those counted. After a failure the frame may be partly filled.
    frame = Frame();
    if (!SkipOtherExtensions()) return false;
    BlockKind kind = NextBlockKind();
    if (kind == BlockKind::Unknown || kind == BlockKind::Trailer) return false;
    // Taken after the leading application and comment blocks, which therefore stay out of the
    // frame's span.
    std::size_t start = m_offset;
    std::int64_t span = NextBlockLength();
    if (span <= 0) return false;

    if (kind == BlockKind::GraphicControl) {
        // The block fits (its length is known), so its fields can be read.
        frame.delay = Read16(start + 4);
        // Bits 2-4 hold the disposal method and bit 0 says whether the transparent index counts:
        // 0x09 means method 2 with transparency.
        frame.disposal = (m_data[start + 3] >> 2) & 7;
        if (m_data[start + 3] & 1) frame.transparentIndex = m_data[start + 6];
        if (!SkipBlock()) return false;
        for (;;) {
            kind = NextBlockKind();
            if (IsFrameImage(kind)) break;
            if (kind == BlockKind::Unknown || kind == BlockKind::Trailer) return false;
            std::int64_t length = NextBlockLength();
            if (!SkipBlock()) return false;
            // Blocks between the control and the image count too, as the span is copied in one
            // piece: 8 + 10 for a comment + 500 for the image gives 518.
            span += length;
        }
        std::int64_t image = NextBlockLength();
        if (image <= 0) return false;
        span += image;
    }

    if (kind == BlockKind::Image) {
        if (NextBlockLength() <= 0) return false;  // also proves the descriptor is inside
        frame.left = static_cast<int>(Read16(m_offset + 1));
        frame.top = static_cast<int>(Read16(m_offset + 3));
        frame.width = static_cast<int>(Read16(m_offset + 5));
        frame.height = static_cast<int>(Read16(m_offset + 7));
        frame.imageOffset = m_offset;
        frame.interlaced = (m_data[m_offset + 9] & 0x40) != 0;
        frame.localTableSize = ColorTableSize(m_data[m_offset + 9]);
    } else {
        // Plain text carries no image descriptor: the frame covers the logical screen.
        frame.width = m_screen.width;
        frame.height = m_screen.height;
    }
    if (!SkipBlock()) return false;
    frame.spanStart = start;
    frame.spanLength = static_cast<std::size_t>(span);
    return true;
}

std::size_t BlockParser::FrameStreamSize(const Frame& frame) const {
    // The extra byte is for the trailer.
    return FirstBlockOffset() + frame.spanLength + 1;
}

void BlockParser::WriteFrameStream(const Frame& frame, std::uint8_t* out) const {
    // `out` must hold FrameStreamSize bytes, and the frame must come from this parser's data,
    // since spanStart is an offset into it. The original header and global colour table go first,
    // so the frame keeps its colours and its place on the screen.
    std::size_t head = FirstBlockOffset();
    std::memcpy(out, m_data, head);
    std::memcpy(out + head, m_data + frame.spanStart, frame.spanLength);
    out[head + frame.spanLength] = kTrailer;
}

}  // namespace gif
}  // namespace controls
