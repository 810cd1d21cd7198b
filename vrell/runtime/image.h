// Image buffers: one block holding a 32-byte header and, right behind it, rows
// of pixels. Code reads and writes images at these fixed offsets, so the
// header layout is part of the interface.
//
//   offset 0   type    always IMAGE_TYPE (7)
//   offset 4   bpp     bytes per pixel: 4
//   offset 8   width   pixels per row, at least 1
//   offset 12  height  rows, at least 1
//   offset 16  pitch   bytes from one row to the next: width * bpp rounded up to 16
//   offset 20  12 reserved bytes
//
// Pixel (x, y) lives at byte 32 + y * pitch + x * bpp of the block.
//
// An older layout with a 4-byte header is still accepted as a source by
// image_canvas(): a 16-bit word (bits 0-2 bytes per pixel, bits 3-15 width)
// and a 16-bit height, pixels from byte 4 in unpadded rows. A block whose first
// 32-bit word is not 7 is read that way.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vrell/runtime/color.h>

namespace vrell {

struct Image {
    std::uint32_t type;
    std::int32_t bpp;
    std::int32_t width;
    std::int32_t height;
    std::int32_t pitch;
    std::uint8_t reserved[12];
};
static_assert(sizeof(Image) == 32, "the header is 32 bytes");
static_assert(offsetof(Image, pitch) == 16, "pitch lives at byte 16");

inline constexpr std::uint32_t IMAGE_TYPE = 7;
inline constexpr std::int32_t IMAGE_HEADER_SIZE = 32;
inline constexpr std::int32_t OLD_IMAGE_HEADER_SIZE = 4;

// The largest block image_create hands out. Offsets inside an image are 32-bit
// signed values, so a larger block could not be addressed through its header.
inline constexpr std::int64_t IMAGE_MAX_BLOCK_BYTES = 0x7FFFFFFF;

// A new width x height 32-bit image, every pixel slot (row padding included)
// set to MASK_COLOR. No screen is needed: images made before screen_open or
// after screen_close are the same. Returns nullptr when width or height is 0
// or less, when the block would exceed IMAGE_MAX_BLOCK_BYTES, or when memory
// runs out. The caller owns the image.
Image* image_create(std::int32_t width, std::int32_t height);

// Releases the block. nullptr is accepted and does nothing.
void image_destroy(Image* image);

// Copies every pixel of src into dst with src's top-left pixel at (x, y) of
// dst, unchanged (no mask test, no blending), clipped to dst.
void image_copy(const Image* src, Image* dst, std::int32_t x, std::int32_t y);

// The pixels of a current-layout image, row 0 first.
inline Color* image_pixels(Image* image) {
    return reinterpret_cast<Color*>(reinterpret_cast<unsigned char*>(image) + IMAGE_HEADER_SIZE);
}
inline const Color* image_pixels(const Image* image) {
    return reinterpret_cast<const Color*>(reinterpret_cast<const unsigned char*>(image) + IMAGE_HEADER_SIZE);
}

// Pixel (x, y) of a current-layout image. No bounds check.
inline Color& image_pixel(Image* image, std::int32_t x, std::int32_t y) {
    return image_pixels(image)[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->pitch / 4) +
                               static_cast<std::size_t>(x)];
}

// A rectangle of 32-bit pixels to draw into or read from: an image of either
// layout, or the screen. pitch is in bytes.
struct Canvas {
    Color* pixels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t pitch;
};

// True for a block in the older 4-byte-header layout: its first 32-bit word
// is not IMAGE_TYPE.
bool image_has_old_layout(const Image* image);

// The canvas of an image block of either layout (see above).
Canvas image_canvas(Image* image);

// True when the canvas has pixels and every row holds width 32-bit words:
// the only kind that 32-bit drawing may write into or copy out of (an
// old-layout block of another depth has shorter rows).
inline bool canvas_holds_32bit_rows(const Canvas& c) {
    return c.pixels != nullptr && c.width > 0 && c.height > 0 &&
           c.pitch >= static_cast<std::int64_t>(c.width) * 4;
}

// The canvas of a target: the image, or the screen when target is nullptr.
// A canvas with null pixels when no screen is open.
Canvas target_canvas(Image* target);

}  // namespace vrell
