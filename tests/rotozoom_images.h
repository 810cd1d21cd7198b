// Image blocks for the blitter's tests, built by hand in either header layout
// so that no screen is needed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <vrell/runtime/image.h>

struct FreeBlock {
    void operator()(vrell::Image* image) const { std::free(image); }
};
using ImagePtr = std::unique_ptr<vrell::Image, FreeBlock>;

// A current-layout image: pitch rounded up to 16 bytes, every slot (padding
// included) set to fill.
inline ImagePtr make_image(std::int32_t width, std::int32_t height, vrell::Color fill) {
    const std::int32_t pitch = (width * 4 + 15) & ~15;
    const std::size_t words = static_cast<std::size_t>(height) * static_cast<std::size_t>(pitch / 4);
    vrell::Image* image = static_cast<vrell::Image*>(std::malloc(sizeof(vrell::Image) + words * 4));
    std::memset(image, 0, sizeof(vrell::Image));
    image->type = vrell::IMAGE_TYPE;
    image->bpp = 4;
    image->width = width;
    image->height = height;
    image->pitch = pitch;
    vrell::Color* pixels = vrell::image_pixels(image);
    for (std::size_t i = 0; i < words; ++i) pixels[i] = fill;
    return ImagePtr(image);
}

// An older-layout image with the same pixels as src: a 16-bit word with the
// width in bits 3 to 15 and bpp_bits below, a 16-bit height, unpadded rows.
inline ImagePtr make_old_image(const vrell::Image* src, std::uint16_t bpp_bits = 4) {
    const std::size_t words = static_cast<std::size_t>(src->width) * static_cast<std::size_t>(src->height);
    unsigned char* block = static_cast<unsigned char*>(std::malloc(vrell::OLD_IMAGE_HEADER_SIZE + words * 4));
    const std::uint16_t word0 = static_cast<std::uint16_t>((src->width << 3) | (bpp_bits & 7));
    const std::uint16_t word1 = static_cast<std::uint16_t>(src->height);
    std::memcpy(block, &word0, 2);
    std::memcpy(block + 2, &word1, 2);
    for (std::int32_t y = 0; y < src->height; ++y)
        std::memcpy(block + vrell::OLD_IMAGE_HEADER_SIZE + static_cast<std::size_t>(y) * src->width * 4,
                    vrell::image_pixels(src) + static_cast<std::size_t>(y) * (src->pitch / 4),
                    static_cast<std::size_t>(src->width) * 4);
    return ImagePtr(reinterpret_cast<vrell::Image*>(block));
}

// Every pixel slot of an image, row padding included.
inline std::vector<vrell::Color> image_slots(const vrell::Image* image) {
    const vrell::Color* p = vrell::image_pixels(image);
    return std::vector<vrell::Color>(p, p + static_cast<std::size_t>(image->height) * (image->pitch / 4));
}
