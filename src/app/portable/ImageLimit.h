#pragma once
// The most pixels any image of the skin may have, loaded or enlarged: 8192 x 5120, more than an
// 8K screen, and what a 32-bit process can still hold four bytes a pixel, with room to spare.
// The loaders read it against the file's header before anything decodes, the skin checker
// names an image above it, and no enlarged image is made larger.
namespace images {

constexpr long long kMaxPixels = 40LL * 1024 * 1024;

}  // namespace images
