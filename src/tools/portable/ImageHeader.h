#pragma once
// Reading what a skin image is from its header alone: format, size, and whether it can have
// transparent pixels. Nothing here decodes compressed image data; the PNG alpha scan works on
// image data that the caller has already inflated.
#include <cstdint>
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

// Scans inflated PNG image data (filter byte + scan line, for each line of each pass) for a
// pixel with alpha 0. Works for grey+alpha and RGBA at 8 or 16 bits, plain or interlaced.
// Returns false when the data is too short or a filter type is unknown anywhere in it, even
// after a transparent pixel: the system's decoder refuses such an image as a whole.
bool PngHasTransparentPixel(int width, int height, const PngLayout& layout,
                            const std::string& inflated, bool& found);

}  // namespace skin
