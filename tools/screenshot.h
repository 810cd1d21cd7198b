// Saving a picture of 0xAARRGGBB words (rows top first, width words a row) as
// an opaque PNG: the screenshot tools' one writer. A frame's alpha bytes are
// whatever its blends left, so they are set to 255 first.
#pragma once

#include <algorithm>

#include <vrell/draw/image_save.h>
#include <vrell/runtime/image.h>

inline bool save_opaque_png(const char* path, const vrell::Color* pixels, int width, int height) {
    vrell::Image* image = vrell::image_create(width, height);
    if (image == nullptr) return false;
    for (int y = 0; y < height; ++y)
        std::transform(pixels + static_cast<std::ptrdiff_t>(y) * width, pixels + static_cast<std::ptrdiff_t>(y + 1) * width,
                       &vrell::image_pixel(image, 0, y), [](vrell::Color c) { return c | 0xFF000000u; });
    const bool saved = vrell::image_save_png(image, path);
    vrell::image_destroy(image);
    return saved;
}
