// Fuzzes the GIF block parser over arbitrary bytes: every read must stay inside the data, the
// counting walk and the extracting walk must agree, and every extracted frame must come out as
// a stand-alone GIF that parses back to exactly that frame.
#include "controls/portable/GifBlocks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using controls::gif::BlockParser;
using controls::gif::Frame;

// Names the broken promise before stopping, so that a crash report says what went wrong.
#define Check(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "failed: %s\n", #condition), std::abort()))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy: the sanitizer then catches any read past the end.
    std::vector<std::uint8_t> bytes(data, data + size);
    BlockParser parser(bytes.data(), bytes.size());
    if (!parser.ReadScreen()) return 0;
    Check(parser.Offset() <= bytes.size());

    const std::size_t counted = parser.CountFrames(controls::gif::kMaxFrames);
    Check(parser.Offset() <= bytes.size());
    parser.Rewind();

    std::size_t extracted = 0;
    Frame frame;
    while (extracted < controls::gif::kMaxFrames && parser.ExtractFrame(frame)) {
        ++extracted;
        Check(frame.spanLength > 0);
        Check(frame.spanStart + frame.spanLength <= bytes.size());
        Check(frame.spanStart + frame.spanLength <= parser.Offset());
        Check(frame.disposal >= 0 && frame.disposal <= 7);

        std::vector<std::uint8_t> stream(parser.FrameStreamSize(frame));
        parser.WriteFrameStream(frame, stream.data());
        BlockParser single(stream.data(), stream.size());
        Check(single.ReadScreen());
        Frame again;
        Check(single.ExtractFrame(again));
        Check(again.delay == frame.delay && again.disposal == frame.disposal);
        Check(again.width == frame.width && again.height == frame.height);
        Check(again.left == frame.left && again.top == frame.top);
        Check(again.spanLength == frame.spanLength);
        Check(!single.ExtractFrame(again));
        (void)controls::gif::FrameWaitMs(frame.delay);
        (void)controls::gif::SizeAcceptable(frame.width, frame.height);
    }
    Check(counted == extracted);
    return 0;
}
