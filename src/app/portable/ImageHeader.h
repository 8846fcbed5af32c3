#pragma once
// Reading what a skin image is from its header alone: format, size, and whether it can have
// transparent pixels. Nothing here decodes compressed image data; the PNG alpha scan works on
// image data that the caller has already inflated.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace skin {

enum class ImageFormat { Unknown, Bmp, Png, Gif, Jpeg, Ico };

// Whether the picture has a fully transparent pixel.
enum class Transparency {
    None,     // the format or header rules it out
    Some,     // found (or the header declares a transparent colour)
    Unknown,  // only the pixel data can tell (PNG with alpha: see PngHasTransparentPixel)
};

struct PngLayout {
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    std::string compressedData;  // the IDAT chunks, joined
};

struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    bool valid = false;   // the header is complete and self-consistent
    std::string problem;  // why not, for the report
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // BMP
    int compression = 0;   // BMP: BI_RGB 0, RLE8 1, RLE4 2, BITFIELDS 3, JPEG 4, PNG 5
    int frames = 0;        // GIF
    Transparency transparency = Transparency::None;
    PngLayout png;
};

// Reads the header of a whole image file held in memory.
ImageHeader ReadImageHeader(const std::string& bytes);

const char* FormatName(ImageFormat format);

// The size a decoder would give a picture, read before the file is handed to one: from the
// file's first kExtentHead bytes, and for an icon from its directory and the first bytes of
// each image in it, for a JPEG from its segment headers up to the frame header (at most
// kMaxJpegSegments of them). Never more than that is read, whatever the file's size.
struct ImageExtent {
    ImageFormat format = ImageFormat::Unknown;
    bool known = false;      // width and height were read; otherwise the system's loader decides
    std::int64_t width = 0;  // an icon's: of its largest image
    std::int64_t height = 0;
    // A BMP header that the system's bitmap loader must not be given, and why: it reads as much
    // pixel data as the header promises, also past the end of the file (under Wine it then hangs
    // or faults), and has no use for a size of 0 or a negative width.
    const char* damage = nullptr;
};
constexpr std::size_t kExtentHead = 64;
constexpr int kMaxJpegSegments = 1024;

// Fills `out` with up to `length` bytes from `offset` (fewer at the end of the file); false
// when the file cannot be read.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t length, std::string& out)>;

ImageExtent ReadImageExtent(std::uint64_t fileSize, const ReadAt& read);
// The same over a whole file in memory.
ImageExtent ReadImageExtent(const std::string& bytes);

// More pixels than any skin image may have (images::kMaxPixels).
bool AbovePixelLimit(const ImageExtent& extent);

// Why the picture must not reach a decoder: more pixels than images::kMaxPixels ("16000 x 16000
// pixels, above the limit of 41943040 pixels"), or a BMP's damage. Empty when it may: also when
// the header could not be read, which the system's loader then judges as it always did.
std::string Refusal(const ImageExtent& extent);

// Scans inflated PNG image data (filter byte + scan line, for each line of each pass) for a
// pixel with alpha 0. Works for grey+alpha and RGBA at 8 or 16 bits, plain or interlaced.
// Returns false when the data is too short or a filter type is unknown anywhere in it, even
// after a transparent pixel: the system's decoder refuses such an image as a whole.
bool PngHasTransparentPixel(int width, int height, const PngLayout& layout,
                            const std::string& inflated, bool& found);

}  // namespace skin
