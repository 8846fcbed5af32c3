#include "frame/FramePicture.h"

#include <process.h>

#include <atomic>
#include <cstring>
#include <new>

#include "app/SkinImage.h"
#include "app/portable/Scale.h"

namespace {

std::atomic<DWORD> g_delayForTests{0};

// Copies `height` rows of `width` 32-bit pixels from locked bitmap data to `to`.
void CopyRows(const Gdiplus::BitmapData& from, void* to, std::ptrdiff_t toStride, int width,
              int height) {
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(to) + y * toStride,
                    static_cast<const std::uint8_t*>(from.Scan0) +
                        static_cast<std::ptrdiff_t>(y) * from.Stride,
                    static_cast<size_t>(width) * 4);
}

// The file's picture as 32-bit straight-alpha pixels in a bitmap of its own. A bitmap read from
// a file may decode only when its pixels are first asked for, holds the file open and keeps
// its codec's objects, which belong to the decoding thread's apartment: the copy has none of
// that, and the file's bitmap goes on the thread that made it.
std::unique_ptr<Gdiplus::Bitmap> LoadImageFile(const wchar_t* path) {
    if (!path || !skinimage::Refusal(path).empty()) return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> file(Gdiplus::Bitmap::FromFile(path));
    if (!file || file->GetLastStatus() != Gdiplus::Ok) return nullptr;
    const int width = static_cast<int>(file->GetWidth());
    const int height = static_cast<int>(file->GetHeight());
    if (width <= 0 || height <= 0) return nullptr;
    auto copy = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    if (copy->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData from{}, to{};
    if (file->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &from) !=
        Gdiplus::Ok)
        return nullptr;
    const bool writable =
        copy->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &to) == Gdiplus::Ok;
    if (writable) {
        CopyRows(from, to.Scan0, to.Stride, width, height);
        copy->UnlockBits(&to);
    }
    file->UnlockBits(&from);
    return writable ? std::move(copy) : nullptr;
}

}  // namespace

scale::Image FramePicture::Enlarged(Gdiplus::Bitmap& image, int percent) {
    scale::Image source;
    source.width = static_cast<int>(image.GetWidth());
    source.height = static_cast<int>(image.GetHeight());
    Gdiplus::Rect all(0, 0, source.width, source.height);
    Gdiplus::BitmapData data{};
    if (source.Empty() || image.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB,
                                         &data) != Gdiplus::Ok)
        return scale::Image();
    try {
        source.pixels.resize(static_cast<size_t>(source.width) * source.height);
        CopyRows(data, source.pixels.data(), static_cast<std::ptrdiff_t>(source.width) * 4,
                 source.width, source.height);
        image.UnlockBits(&data);
        return scale::Resample(source, scale::Apply(source.width, percent),
                               scale::Apply(source.height, percent));
    } catch (const std::bad_alloc&) {
        image.UnlockBits(&data);
        return scale::Image();
    }
}

FramePicture::FramePicture(const wchar_t* path, int scalePercent)
    : m_path(path ? path : L""), m_hasPath(path != nullptr), m_scale(scalePercent) {
    const uintptr_t thread = ::_beginthreadex(nullptr, 0, &FramePicture::Work, this, 0, nullptr);
    m_thread.Reset(reinterpret_cast<HANDLE>(thread));
    if (!m_thread) Decode();
}

FramePicture::~FramePicture() {
    if (m_thread) ::WaitForSingleObject(m_thread.Get(), INFINITE);
}

FramePicture::Decoded FramePicture::Take() {
    if (m_thread) {
        ::WaitForSingleObject(m_thread.Get(), INFINITE);
        m_thread.Reset();
    }
    return std::move(m_result);
}

void FramePicture::SetDelayForTests(DWORD ms) {
    g_delayForTests = ms;
}

unsigned __stdcall FramePicture::Work(void* self) {
    // No COM apartment is made here: GDI+ reads files without one.
    static_cast<FramePicture*>(self)->Decode();
    return 0;
}

void FramePicture::Decode() {
    if (const DWORD delay = g_delayForTests) ::Sleep(delay);
    m_result.image = LoadImageFile(m_hasPath ? m_path.c_str() : nullptr);
    if (m_result.image && m_scale != scale::kUnscaled)
        m_result.scaled = Enlarged(*m_result.image, m_scale);
}
