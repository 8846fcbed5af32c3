// Fuzzes the GIF block parser and the frame decoder over arbitrary bytes: every read must stay
// inside the data, the counting walk and the extracting walk must agree, every extracted frame
// must come out as a stand-alone GIF that parses back to exactly that frame, and decoding and
// composing the frames must stay inside the data and the canvas.
#include "controls/portable/GifAnimation.h"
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
        Check(again.transparentIndex == frame.transparentIndex);
        Check(again.interlaced == frame.interlaced);
        Check(again.localTableSize == frame.localTableSize);
        Check((again.imageOffset == 0) == (frame.imageOffset == 0));
        Check(!single.ExtractFrame(again));
        (void)controls::gif::FrameWaitMs(frame.delay);
        (void)controls::gif::SizeAcceptable(frame.width, frame.height);
    }
    Check(counted == extracted);

    // Play the drawable frames twice over, on a canvas kept small enough for a fuzzing run.
    const controls::gif::Split split = controls::gif::SplitFrames(bytes.data(), bytes.size());
    Check(split.drawable.size() <= split.frames);
    const std::int64_t area = static_cast<std::int64_t>(split.screen.width) * split.screen.height;
    if (split.drawable.empty() || area > 256 * 256) return 0;
    std::vector<controls::gif::Frame> small;
    for (const Frame& f : split.drawable) {
        if (static_cast<std::int64_t>(f.width) * f.height <= 256 * 256) small.push_back(f);
    }
    if (small.empty()) return 0;
    const std::size_t count = small.size();
    controls::gif::Animation animation(bytes, split.screen, std::move(small), 1, 2);
    animation.Resume();
    for (std::size_t step = 0; step < 2 * count; ++step) {
        animation.DrawCurrent();
        const controls::gif::Area changed = animation.Picture().TakeChanged();
        Check(changed.Empty() ||
              (changed.left >= 0 && changed.top >= 0 && changed.right <= split.screen.width &&
               changed.bottom <= split.screen.height));
        animation.Advance();
        Check(animation.Current() < count);
    }
    return 0;
}
