#include <vrell/runtime/image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <vrell/runtime/image_internal.h>
#include <vrell/runtime/screen.h>

#include <sys/mman.h>

namespace vrell {

namespace {
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;
constexpr std::size_t HUGE_BLOCK_MIN_BYTES = 2 * HUGE_PAGE_BYTES;

// A large block starts on a huge-page boundary and the kernel is asked to
// back its whole huge pages with huge pages where it allows: filling a fresh
// block then costs one fault per 2 MiB instead of one per 4 KiB, and freeing
// it far less. The tail past the last whole huge page stays on small pages,
// so the block takes no more memory than its size. free() releases either kind.
void* block_allocate(std::size_t bytes) {
    if (bytes < HUGE_BLOCK_MIN_BYTES) return std::malloc(bytes);
    void* block = nullptr;
    if (::posix_memalign(&block, HUGE_PAGE_BYTES, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    ::madvise(block, bytes / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES, MADV_HUGEPAGE);  // advice: failing changes nothing
#endif
    return block;
}
}  // namespace

Image* image_create_unfilled(std::int32_t width, std::int32_t height) {
    // Every image is 32-bit, with or without a screen: the only depth a
    // screen is ever opened at.
    constexpr std::int32_t bpp = 4;
    if (width <= 0 || height <= 0) return nullptr;
    const std::int64_t pitch = (static_cast<std::int64_t>(width) * bpp + 15) & ~std::int64_t{15};
    const std::int64_t bytes = IMAGE_HEADER_SIZE + static_cast<std::int64_t>(height) * pitch;
    if (bytes > IMAGE_MAX_BLOCK_BYTES) return nullptr;
    void* block = block_allocate(static_cast<std::size_t>(bytes));
    if (block == nullptr) return nullptr;
    Image* image = static_cast<Image*>(block);
    std::memset(image, 0, sizeof(Image));
    image->type = IMAGE_TYPE;
    image->bpp = bpp;
    image->width = width;
    image->height = height;
    image->pitch = static_cast<std::int32_t>(pitch);
    return image;
}

Image* image_create(std::int32_t width, std::int32_t height) {
    Image* image = image_create_unfilled(width, height);
    if (image == nullptr) return nullptr;
    Color* pixels = image_pixels(image);
    std::fill(pixels, pixels + static_cast<std::size_t>(height) * static_cast<std::size_t>(image->pitch / 4), MASK_COLOR);
    return image;
}

void image_fill_padding(Image* image) {
    const std::int32_t words = image->pitch / 4;
    if (words == image->width) return;
    for (std::int32_t y = 0; y < image->height; ++y) {
        Color* row = image_pixels(image) + static_cast<std::size_t>(y) * static_cast<std::size_t>(words);
        std::fill(row + image->width, row + words, MASK_COLOR);
    }
}

void image_destroy(Image* image) { std::free(image); }

bool image_has_old_layout(const Image* image) {
    std::uint32_t type = 0;
    std::memcpy(&type, image, sizeof type);
    return type != IMAGE_TYPE;
}

Canvas image_canvas(Image* image) {
    if (!image_has_old_layout(image)) return {image_pixels(image), image->width, image->height, image->pitch};
    unsigned char* block = reinterpret_cast<unsigned char*>(image);
    std::uint16_t word0 = 0;
    std::uint16_t word1 = 0;
    std::memcpy(&word0, block, 2);
    std::memcpy(&word1, block + 2, 2);
    // A first word of 2564 is 320 * 8 + 4: width 320, 4 bytes per pixel, so a pitch of 1280.
    const std::int32_t width = word0 >> 3;
    const std::int32_t bpp = word0 & 7;
    return {reinterpret_cast<Color*>(block + OLD_IMAGE_HEADER_SIZE), width, word1, width * bpp};
}

Canvas target_canvas(Image* target) {
    if (target != nullptr) return image_canvas(target);
    const ScreenInfo info = screen_info();
    Color* pixels = screen_pixels();
    if (pixels == nullptr) return {nullptr, 0, 0, 0};
    return {pixels, info.width, info.height, info.pitch};
}

void image_copy(const Image* src, Image* dst, std::int32_t x, std::int32_t y) {
    if (src == nullptr || dst == nullptr) return;
    const Canvas from = image_canvas(const_cast<Image*>(src));
    const Canvas to = image_canvas(dst);
    // An old-layout block with 1 byte per pixel has a pitch equal to its width, fails here and
    // leaves dst untouched.
    if (!canvas_holds_32bit_rows(from) || !canvas_holds_32bit_rows(to)) return;
    const std::int64_t x0 = std::max<std::int64_t>(0, x);
    const std::int64_t y0 = std::max<std::int64_t>(0, y);
    const std::int64_t x1 = std::min<std::int64_t>(to.width, static_cast<std::int64_t>(x) + from.width);
    const std::int64_t y1 = std::min<std::int64_t>(to.height, static_cast<std::int64_t>(y) + from.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (std::int64_t row = y0; row < y1; ++row) {
        // With x = -3, x0 is 0 and the source starts at column 0 - (-3) = 3.
        const Color* s = from.pixels + (row - y) * (from.pitch / 4) + (x0 - x);
        Color* d = to.pixels + row * (to.pitch / 4) + x0;
        std::memcpy(d, s, static_cast<std::size_t>(x1 - x0) * sizeof(Color));
    }
}

}  // namespace vrell
