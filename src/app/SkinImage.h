#pragma once
// The skin's image files as the launcher hands them to the system's decoders: each file's
// header is read first (app/portable/ImageHeader.h, ReadImageExtent), and a picture above the
// pixel limit, or a BMP whose header promises what the file does not hold, reaches no decoder.
// Such a file then costs a few small reads instead of the decoder's time and memory, or a
// fault inside the system's loader.
#include <windows.h>

#include <string>

namespace skinimage {

// Why the file must not be decoded ("16000 x 16000 pixels, above the limit of 41943040
// pixels"); empty when it may be, also when it cannot be opened or its header is not one the
// reader knows: the system's loader then decides, as for any file.
std::string Refusal(const std::wstring& path);
std::string Refusal(const char* path);  // in the ANSI code page, as the system's A calls read it
// The same for a file already in memory.
std::string Refusal(const void* data, size_t size);

// The system's bitmap loader (LoadImageA, IMAGE_BITMAP, LR_LOADFROMFILE | `flags`) for a file
// that is not refused; null otherwise.
HBITMAP LoadBitmapFile(const char* path, UINT flags);

// The windows' icon, data\main.ico in the current folder; null when it does not load. A refused
// icon is logged.
HICON LoadProgramIcon();

// The log line of a skin image that did not load (diag::ImageNotLoaded): its refusal, or
// `unusable` when the system's loader had the file and could not load it.
void LogNotLoaded(const char* key, const std::string& path, const char* unusable);
void LogNotLoaded(const char* key, const std::wstring& path, const char* unusable);

}  // namespace skinimage
