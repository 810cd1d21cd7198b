// Loading a Windows BMP file into a new image.
//
// load_bitmap(path) reads the picture's size from the file (the 32-bit
// little-endian signed values at byte offsets 18 and 22; bytes the file lacks
// read as 0), creates an image of exactly that size filled with MASK_COLOR,
// and has the runtime's decoder (runtime/bmp.h) fill it from the same file,
// which it opens a second time. The decoder's verdict is not consulted:
// whatever it could not decode stays MASK_COLOR.
//
// Returns the new image, owned by the caller (image_destroy), or nullptr:
//   - path is null, or the file does not exist or cannot be opened or read;
//   - the width or the height read is 0 or negative (a top-down file has a
//     negative height, so it yields no image; a file of fewer than 19 bytes
//     has width 0);
//   - the width or the height exceeds LOAD_BITMAP_MAX_SIDE, or width x height
//     exceeds LOAD_BITMAP_MAX_PIXELS: such sizes are refused before anything
//     is allocated. A 12-byte OS/2 header, whose size fields are 16-bit, reads
//     here as a width or height of at least 65536 and so yields no image;
//   - no screen is open (an image takes the screen's bytes per pixel), or the
//     image cannot be allocated.
//
// A file that is not a BMP the decoder reads (no "BM", another header size,
// an unsupported bit count or compression) still yields an image of the size
// read, every pixel MASK_COLOR; a file whose pixel data ends early yields the
// rows it holds, the bottom of the picture, with the rest MASK_COLOR.
#pragma once

#include <cstdint>

#include <vrell/runtime/image.h>

namespace vrell {

// 32768 pixels a side and 64 Mi pixels (a 256 MiB image) at the most.
inline constexpr std::int32_t LOAD_BITMAP_MAX_SIDE = 32768;
inline constexpr std::int64_t LOAD_BITMAP_MAX_PIXELS = std::int64_t{1} << 26;

Image* load_bitmap(const char* path);

}  // namespace vrell
