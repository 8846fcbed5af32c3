/*
 * Puts the header check in front of the system's image loaders. Each Refusal overload wraps its
 * file or memory block as a read callback, skin::ReadImageExtent pulls the bytes it wants through
 * it, and skin::Refusal turns the result into a reason or an empty string. The two loaders ask for
 * that reason before they call LoadImageA, and LogNotLoaded asks for it again to choose the text
 * it logs.
 */
#include "app/SkinImage.h"

#include "diag/Log.h"
#include "app/portable/ImageHeader.h"
#include "winlib/Handles.h"

namespace skinimage {

namespace {

const char kProgramIcon[] = "data\\main.ico";

// Reads what the header reader asks for, and nothing else, from an open file.
std::string RefusalOfFile(HANDLE file) {
    LARGE_INTEGER size{};
    if (file == INVALID_HANDLE_VALUE || !::GetFileSizeEx(file, &size) || size.QuadPart < 0)
        return std::string();
    // Each call seeks from the start of the file, so the header reader may ask for offsets in any
    // order. A read that ends early shrinks `out` to what arrived, and Source::Get takes the
    // shorter size as a failure.
    const skin::ReadAt read = [file](std::uint64_t offset, std::size_t length, std::string& out) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        out.resize(length);
        DWORD got = 0;
        if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
            !::ReadFile(file, length ? &out[0] : nullptr, static_cast<DWORD>(length), &got,
                        nullptr))
            return false;
        out.resize(got);
        return true;
    };
    return skin::Refusal(skin::ReadImageExtent(static_cast<std::uint64_t>(size.QuadPart), read));
}

}  // namespace

std::string Refusal(const std::wstring& path) {
    winlib::KernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return RefusalOfFile(file.Get());
}

std::string Refusal(const char* path) {
    if (!path) return std::string();
    winlib::KernelHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
    return RefusalOfFile(file.Get());
}

std::string Refusal(const void* data, size_t size) {
    if (!data) return std::string();
    const char* bytes = static_cast<const char*>(data);
    // The callback can index `bytes` directly because Source::Get passes on only ranges that lie
    // within `size`.
    return skin::Refusal(skin::ReadImageExtent(
        size, [bytes](std::uint64_t offset, std::size_t length, std::string& out) {
            out.assign(bytes + offset, length);
            return true;
        }));
}

HBITMAP LoadBitmapFile(const char* path, UINT flags) {
    if (!path || !Refusal(path).empty()) return nullptr;
    return static_cast<HBITMAP>(::LoadImageA(::GetModuleHandleA(nullptr), path, IMAGE_BITMAP, 0, 0,
                                             LR_LOADFROMFILE | flags));
}

HICON LoadProgramIcon() {
    const std::string refusal = Refusal(kProgramIcon);
    // A missing icon gives no refusal, so it passes this test and LoadImageA returns null without
    // a log line from here.
    if (!refusal.empty()) {
        diag::ImageNotLoaded("icon", std::string(kProgramIcon), refusal.c_str());
        return nullptr;
    }
    return static_cast<HICON>(
        ::LoadImageA(nullptr, kProgramIcon, IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
}

void LogNotLoaded(const char* key, const std::string& path, const char* unusable) {
    const std::string refusal = Refusal(path.c_str());
    diag::ImageNotLoaded(key, path, refusal.empty() ? unusable : refusal.c_str());
}

void LogNotLoaded(const char* key, const std::wstring& path, const char* unusable) {
    const std::string refusal = Refusal(path);
    diag::ImageNotLoaded(key, path, refusal.empty() ? unusable : refusal.c_str());
}

}  // namespace skinimage
