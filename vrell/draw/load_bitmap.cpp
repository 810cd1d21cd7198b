#include <vrell/draw/load_bitmap.h>

#include <cstdio>

#include <vrell/runtime/bmp.h>

namespace vrell {

namespace {
// The little-endian 32-bit value at offset; bytes past the end read as 0.
std::int32_t read_le32_at(std::FILE* file, long offset) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (std::fseek(file, offset, SEEK_SET) == 0) {
        const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
        (void)got;  // a short read leaves the missing bytes 0
    }
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(value);
}

bool size_allowed(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0 && width <= LOAD_BITMAP_MAX_SIDE && height <= LOAD_BITMAP_MAX_SIDE &&
           std::int64_t{width} * height <= LOAD_BITMAP_MAX_PIXELS;
}
}  // namespace

Image* load_bitmap(const char* path) {
    if (path == nullptr) return nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (std::FILE* file = std::fopen(path, "rb")) {
        width = read_le32_at(file, 18);
        height = read_le32_at(file, 22);
        std::fclose(file);
    }
    if (!size_allowed(width, height)) return nullptr;
    Image* image = image_create(width, height);
    if (image == nullptr) return nullptr;
    bmp_load_into(path, image);  // what it cannot decode stays MASK_COLOR
    return image;
}

}  // namespace vrell
