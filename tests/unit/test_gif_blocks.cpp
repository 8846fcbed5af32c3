/*
 * Checks how GIF data is split into blocks and frames, without decoding a pixel. Byte sequences
 * made with GifBuilder or written by hand go into a BlockParser, which reads the screen first and
 * then moves its offset forward block by block or frame by frame. The two helpers walk the same
 * data along separate paths, extraction and counting, and several tests demand the same number
 * from both. Expected offsets start from the 13 bytes of header and screen descriptor, plus the
 * global colour table if there is one.
 */
#include "controls/portable/GifBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "support/GifBuilder.h"

namespace {

using controls::gif::BlockKind;
using controls::gif::BlockParser;
using controls::gif::Frame;
using controls::gif::kNoDelay;
using testgif::GifBuilder;
using testgif::Rgb;
using Bytes = std::vector<std::uint8_t>;

// Four entries fill a table of 12 bytes, so in a file with this palette the first block starts at
// offset 13 + 12 = 25.
const std::vector<Rgb> kFourColors = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Returns an empty list both for an unreadable screen and for a file without frames, so a test
// that must tell the two apart has to call ReadScreen itself.
std::vector<Frame> AllFrames(const Bytes& data) {
    BlockParser parser(data.data(), data.size());
    std::vector<Frame> frames;
    if (!parser.ReadScreen()) return frames;
    // One Frame serves every call, so a field that ExtractFrame left unset would show up here as
    // the value of the frame before.
    Frame frame;
    while (parser.ExtractFrame(frame)) frames.push_back(frame);
    return frames;
}

// The limit lies far above the handful of frames the tests build, so the data ends the count and
// not the limit.
std::size_t CountFrames(const Bytes& data) {
    BlockParser parser(data.data(), data.size());
    if (!parser.ReadScreen()) return 0;
    return parser.CountFrames(1000000);
}

// The version after the letters does not matter, as "GIFxyz" passes. The length does: with 2 the
// answer is no, although the third letter still lies in the array behind it.
TEST(GifSignature, LooksOnlyAtTheThreeLetters) {
    const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
    const std::uint8_t odd[] = {'G', 'I', 'F', 'x', 'y', 'z'};
    const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
    EXPECT_TRUE(controls::gif::HasSignature(gif, sizeof gif));
    EXPECT_TRUE(controls::gif::HasSignature(odd, sizeof odd));
    EXPECT_TRUE(controls::gif::HasSignature(gif, 3));
    EXPECT_FALSE(controls::gif::HasSignature(gif, 2));
    EXPECT_FALSE(controls::gif::HasSignature(png, sizeof png));
}

// The table is stored with a power of two entries of 3 bytes, at least two of them: 1 colour takes
// 2 entries or 6 bytes, 4 colours take 12 bytes, and 129 colours round up to 256 entries or 768
// bytes.
TEST(GifScreen, ReadsSizeAndGlobalColorTable) {
    struct Case {
        std::vector<Rgb> colors;
        std::size_t tableBytes;
    } cases[] = {{{}, 0}, {{{1, 2, 3}}, 6}, {kFourColors, 12}, {std::vector<Rgb>(129), 768}};
    for (const Case& c : cases) {
        // A width of 300 is 0x012C, so it comes back right only if both bytes are read, the low
        // one first.
        Bytes data = GifBuilder().Screen(300, 2, c.colors).Bytes();
        BlockParser parser(data.data(), data.size());
        ASSERT_TRUE(parser.ReadScreen()) << c.colors.size();
        EXPECT_EQ(parser.Screen().width, 300);
        EXPECT_EQ(parser.Screen().height, 2);
        EXPECT_EQ(parser.Screen().colorTableSize, c.tableBytes);
        EXPECT_EQ(parser.Offset(), 13 + c.tableBytes);
        // Any shorter data lacks part of the header or of the colour table.
        for (std::size_t cut = 0; cut < data.size(); ++cut) {
            // The buffer stays whole and just the stated size shrinks, so the missing bytes could
            // still be read; the parser has to refuse because of the size alone.
            BlockParser shorter(data.data(), cut);
            EXPECT_FALSE(shorter.ReadScreen()) << "cut at " << cut;
        }
    }
}

// The kind is told from the first bytes, even for a block that is cut short, while the length
// needs the whole block. A block of unknown kind or without a proper end has length -1 and cannot
// be skipped.
TEST(GifBlocks, KindAndLengthOfEachBlock) {
    struct Case {
        const char* name;
        Bytes block;
        BlockKind kind;
        // Counts from the introducer through the terminator. The image with a local table has
        // flags 0x81, which means 4 entries or 12 bytes: 10 bytes of descriptor, 12 of table, the
        // code size and the empty chain's terminator make 24.
        std::int64_t length;
    } cases[] = {
        {"graphic control", GifBuilder().Control(7, 2).Bytes(), BlockKind::GraphicControl, 8},
        {"application", GifBuilder().Application().Bytes(), BlockKind::Application, 14 + 5},
        {"comment", GifBuilder().Comment("hi").Bytes(), BlockKind::Comment, 2 + 4},
        {"empty comment", GifBuilder().Comment("").Bytes(), BlockKind::Comment, 3},
        {"plain text", GifBuilder().PlainText("abc").Bytes(), BlockKind::PlainText, 15 + 5},
        {"image", {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00, 2, 1, 9, 0}, BlockKind::Image, 14},
        {"image with local table",
         {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x81, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 2, 0},
         BlockKind::Image,
         11 + 12 + 1},
        {"trailer", {0x3B}, BlockKind::Trailer, 1},
        {"unknown extension", {0x21, 0x02, 0}, BlockKind::Unknown, -1},
        {"unknown byte", {0x00}, BlockKind::Unknown, -1},
        {"introducer at the end", {0x21}, BlockKind::Unknown, -1},
        {"chain without terminator", {0x21, 0xFE, 2, 'h', 'i'}, BlockKind::Comment, -1},
        {"chain size past the end", {0x21, 0xFE, 200, 'h', 'i'}, BlockKind::Comment, -1},
        {"image cut in its descriptor", {0x2C, 0, 0, 0, 0, 1, 0, 1}, BlockKind::Image, -1},
        {"image cut in its local table",
         {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87, 1, 2},
         BlockKind::Image,
         -1},
        {"graphic control cut short", {0x21, 0xF9, 4, 0, 0}, BlockKind::GraphicControl, -1},
        {"application cut in its head", {0x21, 0xFF, 11, 'N'}, BlockKind::Application, -1},
    };
    for (const Case& c : cases) {
        // With no global colour table the block under test starts at offset 13.
        Bytes data = GifBuilder().Screen(1, 1, {}).Raw(c.block).Bytes();
        BlockParser parser(data.data(), data.size());
        ASSERT_TRUE(parser.ReadScreen());
        EXPECT_EQ(parser.NextBlockKind(), c.kind) << c.name;
        EXPECT_EQ(parser.NextBlockLength(), c.length) << c.name;
        // Asking for kind and length must not move the parser, or this skip would start at the
        // wrong byte. A refused skip leaves the offset at 13.
        EXPECT_EQ(parser.SkipBlock(), c.length > 0) << c.name;
        EXPECT_EQ(parser.Offset(), c.length > 0 ? 13 + c.length : 13) << c.name;
    }
}

TEST(GifFrames, OneFrame) {
    Bytes data = GifBuilder()
                     .Screen(20, 10, kFourColors)
                     .Control(10, 1)
                     .Image(2, 3, 4, 5, 1)
                     .Trailer()
                     .Bytes();
    EXPECT_EQ(CountFrames(data), 1u);
    std::vector<Frame> frames = AllFrames(data);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].delay, 10u);
    EXPECT_EQ(frames[0].disposal, 1);
    EXPECT_EQ(frames[0].left, 2);
    EXPECT_EQ(frames[0].top, 3);
    EXPECT_EQ(frames[0].width, 4);
    EXPECT_EQ(frames[0].height, 5);
    // The span begins at the control extension, not at the image descriptor, so delay and disposal
    // travel with the frame.
    EXPECT_EQ(frames[0].spanStart, 13u + 12u);
    // The trailer is the last byte and belongs to no frame.
    EXPECT_EQ(frames[0].spanStart + frames[0].spanLength, data.size() - 1);
}

// Delays count hundredths of a second. Those below 5 are raised to 100 ms, so 4 waits 100 ms while
// 5 waits its own 50 ms. Disposal values such as 4 and 7 are handed on as they stand.
TEST(GifFrames, DelaysDisposalsAndWaits) {
    struct Case {
        unsigned delay;
        int disposal;
        // At the top of the range 65535 gives 655350 ms, which no longer fits in 16 bits.
        unsigned waitMs;
    } cases[] = {{0, 0, 100},  {1, 1, 100},    {4, 2, 100},       {5, 3, 50},
                 {10, 2, 100}, {250, 7, 2500}, {65535, 4, 655350}};
    GifBuilder gif;
    gif.Screen(8, 8, kFourColors);
    for (const Case& c : cases) gif.Control(c.delay, c.disposal).Image(0, 0, 8, 8, 2);
    gif.Trailer();

    std::vector<Frame> frames = AllFrames(gif.Bytes());
    ASSERT_EQ(frames.size(), std::size(cases));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].delay, cases[i].delay) << i;
        EXPECT_EQ(frames[i].disposal, cases[i].disposal) << i;
        EXPECT_EQ(controls::gif::FrameWaitMs(frames[i].delay), cases[i].waitMs) << i;
    }
    EXPECT_EQ(CountFrames(gif.Bytes()), std::size(cases));
}

// The control extension here stands behind the first image, so it must apply to the second one
// alone. The first frame gets kNoDelay, which FrameWaitMs turns into 100 ms, and disposal 0.
TEST(GifFrames, FrameWithoutControlExtensionWaitsTheMinimum) {
    Bytes data = GifBuilder()
                     .Screen(8, 8, kFourColors)
                     .Image(0, 0, 8, 8, 1)
                     .Control(20, 2)
                     .Image(1, 1, 2, 2, 3)
                     .Trailer()
                     .Bytes();
    std::vector<Frame> frames = AllFrames(data);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].delay, kNoDelay);
    EXPECT_EQ(frames[0].disposal, 0);
    EXPECT_EQ(controls::gif::FrameWaitMs(frames[0].delay), 100u);
    EXPECT_EQ(frames[1].delay, 20u);
    EXPECT_EQ(frames[1].disposal, 2);
}

TEST(GifFrames, OtherExtensionsAreSkippedAndKeptInsideTheSpan) {
    GifBuilder gif;
    gif.Screen(8, 8, kFourColors).Application().Comment("made by hand");
    // Taken after the application and comment blocks: extensions ahead of a frame's control
    // extension stay outside its span.
    std::size_t firstStart = gif.Size();
    // From the first control extension on, everything up to the end of the image belongs to the
    // frame, including the second control, whose delay of 6 is ignored.
    gif.Control(5, 0).Comment("inside").Application().Control(6, 1).Image(0, 0, 8, 8, 1);
    std::size_t firstEnd = gif.Size();
    gif.Comment("between");
    std::size_t secondStart = gif.Size();
    // The comment behind the last image leads to no image, so it must not add a third frame.
    gif.Control(7, 0).Image(0, 0, 4, 4, 2).Comment("after").Trailer();

    std::vector<Frame> frames = AllFrames(gif.Bytes());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].spanStart, firstStart);
    EXPECT_EQ(frames[0].spanLength, firstEnd - firstStart);
    EXPECT_EQ(frames[0].delay, 5u) << "the first control extension gives the delay";
    EXPECT_EQ(frames[1].spanStart, secondStart);
    EXPECT_EQ(frames[1].delay, 7u);
    EXPECT_EQ(CountFrames(gif.Bytes()), 2u);
}

// A plain text block ends a frame just as an image does, and its frame is given the 30 x 20 of the
// screen as its area.
TEST(GifFrames, PlainTextFrameCoversTheLogicalScreen) {
    Bytes data = GifBuilder()
                     .Screen(30, 20, kFourColors)
                     .Control(10, 0)
                     .PlainText("hello")
                     .Control(10, 0)
                     .Image(1, 2, 3, 4, 1)
                     .Trailer()
                     .Bytes();
    std::vector<Frame> frames = AllFrames(data);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].left, 0);
    EXPECT_EQ(frames[0].top, 0);
    EXPECT_EQ(frames[0].width, 30);
    EXPECT_EQ(frames[0].height, 20);
}

// Every tail follows one complete image, so the answer stays 1. A control extension without an
// image is no frame, a missing trailer does no harm, and the parser does not search on past an
// unknown byte: the 0x2C behind 0x99 starts no image.
TEST(GifFrames, ParseStopsAtBlocksThatEndNoFrame) {
    struct Case {
        const char* name;
        Bytes tail;
        std::size_t frames;
    } cases[] = {
        {"trailer", {0x3B}, 1},
        {"control then trailer", GifBuilder().Control(5, 0).Trailer().Bytes(), 1},
        {"unknown block", {0x99, 0x2C}, 1},
        {"unknown extension", {0x21, 0x77, 0x00}, 1},
        {"only extensions", GifBuilder().Comment("x").Application().Bytes(), 1},
        {"nothing", {}, 1},
    };
    for (const Case& c : cases) {
        Bytes data =
            GifBuilder().Screen(4, 4, kFourColors).Image(0, 0, 4, 4, 1).Raw(c.tail).Bytes();
        EXPECT_EQ(CountFrames(data), c.frames) << c.name;
        EXPECT_EQ(AllFrames(data).size(), c.frames) << c.name;
    }
}

TEST(GifFrames, CountingStopsAtTheLimit) {
    GifBuilder gif;
    gif.Screen(2, 2, kFourColors);
    for (int i = 0; i < 10; ++i) gif.Control(5, 0).Image(0, 0, 2, 2, 1);
    Bytes data = gif.Trailer().Bytes();
    BlockParser parser(data.data(), data.size());
    ASSERT_TRUE(parser.ReadScreen());
    EXPECT_EQ(parser.CountFrames(4), 4u);
    // Goes back to the first block, so all ten frames are counted again without another
    // ReadScreen.
    parser.Rewind();
    EXPECT_EQ(parser.CountFrames(100), 10u);
}

// Cutting a valid file anywhere must keep exactly the frames that lie wholly before the cut.
TEST(GifFrames, TruncationAtEveryOffsetKeepsTheWholeFramesBeforeIt) {
    GifBuilder gif;
    gif.Screen(6, 6, kFourColors).Application().Comment("c");
    gif.Control(5, 2).Image(0, 0, 6, 6, 1, kFourColors);
    gif.Comment("between").Control(10, 3).Comment("in").Image(1, 1, 3, 3, 2);
    gif.Image(2, 2, 2, 2, 3).PlainText("text").Trailer();
    const Bytes full = gif.Bytes();

    // The offset just past each frame, taken from the uncut file as the reference for every cut.
    std::vector<std::size_t> frameEnds;
    {
        BlockParser parser(full.data(), full.size());
        ASSERT_TRUE(parser.ReadScreen());
        Frame frame;
        while (parser.ExtractFrame(frame)) frameEnds.push_back(parser.Offset());
    }
    ASSERT_EQ(frameEnds.size(), 4u) << "the plain text block is a frame of its own";

    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        // An exact-size copy, so that a read past the end is a read past the allocation.
        Bytes data(full.begin(), full.begin() + cut);
        std::size_t expected = 0;
        // Below 25 bytes the header or the colour table is incomplete and ReadScreen fails. From
        // there on a frame counts once its last byte is present, which is `end <= cut` because
        // `end` is one past that byte.
        if (cut >= 13 + 12) {
            for (std::size_t end : frameEnds) expected += end <= cut ? 1 : 0;
        }
        EXPECT_EQ(CountFrames(data), expected) << "cut at " << cut;
        std::vector<Frame> frames = AllFrames(data);
        EXPECT_EQ(frames.size(), expected) << "cut at " << cut;
        for (const Frame& f : frames) EXPECT_LE(f.spanStart + f.spanLength, cut);
    }
}

TEST(GifFrames, FrameStreamIsAOneFrameGif) {
    GifBuilder gif;
    gif.Screen(8, 8, kFourColors).Application();
    gif.Control(5, 2, 0).Comment("x").Image(0, 0, 8, 8, 1);
    gif.Control(9, 1).Image(2, 2, 4, 4, 2).Trailer();
    const Bytes data = gif.Bytes();

    BlockParser parser(data.data(), data.size());
    ASSERT_TRUE(parser.ReadScreen());
    Frame frame;
    // Extracted twice on purpose: `frame` then holds the second frame, and its stream must skip
    // the first one's bytes.
    ASSERT_TRUE(parser.ExtractFrame(frame));
    ASSERT_TRUE(parser.ExtractFrame(frame));

    // The caller provides the memory, so the size has to be asked for before the stream is
    // written.
    Bytes stream(parser.FrameStreamSize(frame));
    parser.WriteFrameStream(frame, stream.data());
    // Header and screen (13), global table (12), the frame's span, and one byte for the trailer.
    ASSERT_EQ(stream.size(), 13 + 12 + frame.spanLength + 1);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 25, stream.begin()))
        << "header and global table unchanged";
    EXPECT_TRUE(std::equal(data.begin() + frame.spanStart,
                           data.begin() + frame.spanStart + frame.spanLength, stream.begin() + 25));
    EXPECT_EQ(stream.back(), 0x3B);

    // Parsing the stream again shows that the control extension came along inside the span, as the
    // delay of 9 is still there.
    std::vector<Frame> again = AllFrames(stream);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].delay, 9u);
    EXPECT_EQ(again[0].left, 2);
    EXPECT_EQ(again[0].width, 4);
}

// Two limits apply: neither side may exceed 16384, and the area may not exceed 41943040 pixels.
// 8192 x 5120 and 16384 x 2560 both hit that area exactly; one more column or row is refused, and
// 16385 x 1 fails by its side.
TEST(GifSizes, ZeroAndHugeSizesAreRefused) {
    using controls::gif::SizeAcceptable;
    struct Case {
        int width, height;
        bool ok;
    } cases[] = {
        {1, 1, true},          {640, 480, true},    {4097, 4096, true},    {16384, 1024, true},
        {8192, 5120, true},    {16384, 2560, true}, {0, 10, false},        {10, 0, false},
        {0, 0, false},         {-1, 5, false},      {8193, 5120, false},   {16384, 2561, false},
        {16385, 1, false},     {1, 16385, false},   {65535, 65535, false}, {65535, 1, false},
        {16384, 16384, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SizeAcceptable(c.width, c.height), c.ok) << c.width << " x " << c.height;
    }
    // Reading the screen does not apply these limits; it reports 65535 x 65535 as stored, and the
    // check is a separate call.
    Bytes data = GifBuilder().Screen(65535, 65535, kFourColors).Trailer().Bytes();
    BlockParser parser(data.data(), data.size());
    ASSERT_TRUE(parser.ReadScreen());
    EXPECT_EQ(parser.Screen().width, 65535);
    EXPECT_EQ(parser.Screen().height, 65535);
}

}  // namespace
