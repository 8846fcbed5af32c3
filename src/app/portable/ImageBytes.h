/*
 * Assembles unsigned integers from the bytes of a string, little- or big-endian, without checking
 * its length, so the caller must first make sure that two or four bytes exist from `at` on.
 */
#pragma once
// Byte order helpers of the image header readers.
#include <cstddef>
#include <cstdint>
#include <string>

namespace skin {
namespace bytes {

inline uint32_t Le16(const std::string& b, size_t at) {
    // Without the casts a signed char of 0x80 or more would extend its sign into the upper bits.
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
inline uint32_t Le32(const std::string& b, size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}
inline uint32_t Be32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
           static_cast<uint8_t>(b[at + 1]) << 16 | static_cast<uint8_t>(b[at + 2]) << 8 |
           static_cast<uint8_t>(b[at + 3]);
}

}  // namespace bytes
}  // namespace skin
