#pragma once
// Playing an animated GIF in memory: each frame's image data is decoded only while the frame is
// drawn, straight onto a canvas of the logical screen's size, and the frames are composed by
// their positions and disposal methods. Memory is the file, the canvas and one saved area,
// whatever the number of frames; nothing here needs a window, a device context or COM, so the
// animation thread can run all of it on its own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "controls/portable/GifBlocks.h"

namespace controls {
namespace gif {

// A pixel as a 32-bit device-independent bitmap holds it: 0x00RRGGBB.
using Pixel = std::uint32_t;
constexpr Pixel MakePixel(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// A rectangle of canvas pixels, right and bottom excluded.
struct Area {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};
Area Union(const Area& a, const Area& b);
Area FrameArea(const Frame& frame);

// True when the frame can be decoded: an image (plain text is not drawn) of an acceptable size,
// with a colour table of its own or a global one, and an LZW code size of 1 to 11 bits.
bool Drawable(const std::uint8_t* data, std::size_t size, const LogicalScreen& screen,
              const Frame& frame);

// The frames of an animated GIF that can be drawn, in file order, at most kMaxFrames; `frames`
// is the number the file holds in a row (0 when the header cannot be read).
struct Split {
    LogicalScreen screen;
    std::size_t frames = 0;
    std::vector<Frame> drawable;
};
Split SplitFrames(const std::uint8_t* data, std::size_t size);

// The picture as shown, one pixel per pixel of the logical screen.
class Canvas {
  public:
    Canvas(int width, int height, Pixel fill);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const Pixel* Pixels() const { return m_pixels.data(); }
    Pixel At(int x, int y) const { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }

    // Fills the part of `area` inside the canvas.
    void Fill(const Area& area, Pixel colour);
    // Decodes the frame's image data and draws its pixels at its position; transparent pixels,
    // indices beyond the colour table and pixels outside the canvas are left as they are. False
    // when the data breaks or ends before the last pixel: what decoded before stays drawn.
    bool DrawFrame(const std::uint8_t* data, std::size_t size, const LogicalScreen& screen,
                   const Frame& frame);
    // Makes room for a saved area of up to `pixels` pixels, so that saving allocates nothing.
    void ReserveSavedArea(std::size_t pixels) { m_saved.reserve(pixels); }
    // Keeps a copy of the part of `area` inside the canvas, for one later restore.
    void SaveArea(const Area& area);
    // Puts the saved copy back; false when nothing was saved.
    bool RestoreArea();
    // The area changed since the last call.
    Area TakeChanged();

  private:
    void Changed(const Area& area);
    Area Clip(const Area& area) const;

    int m_width;
    int m_height;
    std::vector<Pixel> m_pixels;
    std::vector<Pixel> m_saved;
    Area m_savedArea;
    bool m_hasSaved = false;
    Area m_changed;
    // The LZW string table, kept between frames so that drawing allocates nothing.
    std::vector<std::uint16_t> m_prefix;
    std::vector<std::uint8_t> m_suffix;
    std::vector<std::uint8_t> m_stack;
};

// The frames of one file played in order on a canvas. The canvas starts in `initial`; disposal
// method 2 and every wrap to the first frame fill with `background`.
class Animation {
  public:
    Animation(std::vector<std::uint8_t> data, const LogicalScreen& screen,
              std::vector<Frame> frames, Pixel initial, Pixel background);

    std::size_t Count() const { return m_frames.size(); }
    std::size_t Current() const { return m_current; }
    const Frame& CurrentFrame() const { return m_frames[m_current]; }
    const Canvas& Picture() const { return m_canvas; }
    Canvas& Picture() { return m_canvas; }

    // Disposes of the current frame, which a stopped run may have left on the canvas.
    void Resume();
    // Draws the current frame, saving what lies under it first when it is to be restored.
    // False when its image data is damaged (the frame keeps its delay and disposal).
    bool DrawCurrent();
    // Disposes of the current frame and moves to the next; at the wrap to the first frame the
    // whole canvas is filled with the background.
    void Advance();

  private:
    void Dispose(const Frame& frame);

    std::vector<std::uint8_t> m_data;
    LogicalScreen m_screen;
    std::vector<Frame> m_frames;
    Pixel m_background;
    Canvas m_canvas;
    std::size_t m_current = 0;
};

}  // namespace gif
}  // namespace controls
