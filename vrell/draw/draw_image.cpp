/*
 * Draws one image onto another texel for pixel by clipping once and then running a row routine
 * over the rows that remain. Both public draws take the same path: place() turns the caller's
 * position into matching target and source rectangles, and draw_rows() deals with shared memory
 * and the screen's lock before it hands over each row. The blending routines come from one shared
 * pair, chosen at first use, which image_rows_use_vectors can replace.
 */
#include <vrell/draw/draw_image.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <vrell/draw/draw_image_internal.h>
#include <vrell/runtime/screen.h>
#include <vrell/runtime/switch_internal.h>

namespace vrell {

void image_row_plain(Color* dst, const Color* src, std::int32_t count, bool keyed, std::uint32_t opacity) {
    for (std::int32_t i = 0; i < count; ++i) {
        const Color s = src[i];
        if (keyed && (s & 0x00FFFFFFu) == IMAGE_KEY_BITS) continue;
        // Full opacity skips the blend because its weights sum to 256: at 255, white over opaque
        // black would give (255 * 255) >> 8 = 254, not 255.
        dst[i] = opacity == 255 ? s : image_blend(s, dst[i], opacity);
    }
}

void image_alpha_row_plain(Color* dst, const Color* src, std::int32_t count, std::uint32_t opacity) {
    for (std::int32_t i = 0; i < count; ++i) dst[i] = image_alpha_over(src[i], dst[i], opacity);
}

namespace {
struct Rows {
    ImageRow row;
    ImageAlphaRow alpha_row;
};

Rows rows_for(bool vectors) {
    if (vectors && image_rows_avx2_available()) return {image_row_avx2, image_alpha_row_avx2};
    return {image_row_plain, image_alpha_row_plain};
}

// Returned by reference so that image_rows_use_vectors can overwrite the pair; the SIMD switch is
// read only on the first call.
Rows& active_rows() {
    static Rows rows = rows_for(simd_switch_allows_avx2());
    return rows;
}

// One draw's clipped rectangle: count columns of rows first_row to
// last_row - 1 of the target, from the source's texel (src_x, src_y) on.
struct Placement {
    Canvas target;
    Canvas source;
    std::int64_t x0, y0, x1, y1;  // target columns x0..x1 - 1, rows y0..y1 - 1
    std::int64_t src_x, src_y;
};

bool place(Image* target, std::int32_t x, std::int32_t y, const Image* source, Placement& p) {
    if (source == nullptr) return false;
    p.target = target_canvas(target);
    p.source = image_canvas(const_cast<Image*>(source));
    if (!canvas_holds_32bit_rows(p.target) || !canvas_holds_32bit_rows(p.source)) return false;
    p.x0 = std::max<std::int64_t>(0, x);
    p.y0 = std::max<std::int64_t>(0, y);
    // The sum is made in 64 bits, so an x near the 32-bit limit cannot overflow.
    p.x1 = std::min<std::int64_t>(p.target.width, std::int64_t{x} + p.source.width);
    p.y1 = std::min<std::int64_t>(p.target.height, std::int64_t{y} + p.source.height);
    // What was clipped off the left is skipped in the source: x = -3 with a source 10 wide on a
    // target 8 wide gives columns 0 to 6, read from texel 3 on.
    p.src_x = p.x0 - x;
    p.src_y = p.y0 - y;
    return p.x0 < p.x1 && p.y0 < p.y1;
}

const unsigned char* block_end(const Canvas& c) {
    return reinterpret_cast<const unsigned char*>(c.pixels) + static_cast<std::size_t>(c.height) * c.pitch;
}

// Draws every row of the placement with row(dst, src, count), under the
// screen's lock for a screen target. A source that shares memory with the
// target is read from a copy taken first.
template <typename Row>
void draw_rows(Image* target, const Placement& p, Row row) {
    const auto* t = reinterpret_cast<const unsigned char*>(p.target.pixels);
    const auto* s = reinterpret_cast<const unsigned char*>(p.source.pixels);
    // Whole pixel blocks are compared, not the clipped rectangles, so a draw between two separate
    // parts of one image also goes through the copy.
    const bool overlap = s < block_end(p.target) && t < block_end(p.source);
    const std::int64_t count = p.x1 - p.x0;
    std::vector<Color> copy;
    if (overlap) {
        // The copy is packed, count texels a row with no pitch padding, hence the different
        // stepping below.
        copy.resize(static_cast<std::size_t>(count * (p.y1 - p.y0)));
        for (std::int64_t r = 0; r < p.y1 - p.y0; ++r)
            std::memcpy(copy.data() + r * count, p.source.pixels + (p.src_y + r) * (p.source.pitch / 4) + p.src_x,
                        static_cast<std::size_t>(count) * sizeof(Color));
    }
    // A lock the caller already holds is neither taken again nor released here.
    const bool lock = target == nullptr && !screen_locked();
    if (lock) screen_lock();
    for (std::int64_t r = 0; r < p.y1 - p.y0; ++r) {
        const Color* from = overlap ? copy.data() + r * count
                                    : p.source.pixels + (p.src_y + r) * (p.source.pitch / 4) + p.src_x;
        row(p.target.pixels + (p.y0 + r) * (p.target.pitch / 4) + p.x0, from, static_cast<std::int32_t>(count));
    }
    if (lock) screen_unlock(static_cast<std::int32_t>(p.y0), static_cast<std::int32_t>(p.y1 - 1));
}
}  // namespace

// Returns whether vector rows are now in use, which stays false on a CPU without AVX2 even when
// asked for.
bool image_rows_use_vectors(bool vectors) {
    active_rows() = rows_for(vectors);
    return active_rows().row != image_row_plain;
}

void draw_image(Image* target, std::int32_t x, std::int32_t y, const Image* source, std::int32_t transparent,
                std::int32_t opacity) {
    if (opacity < 1 || opacity > 255) return;
    Placement p{};
    if (!place(target, x, y, source, p)) return;
    const bool keyed = transparent != 0;
    const auto a = static_cast<std::uint32_t>(opacity);
    // memcpy needs separate memory, which draw_rows ensures by copying an overlapping source
    // first.
    if (!keyed && a == 255) {
        draw_rows(target, p, [](Color* dst, const Color* src, std::int32_t count) {
            std::memcpy(dst, src, static_cast<std::size_t>(count) * sizeof(Color));
        });
        return;
    }
    const ImageRow row = active_rows().row;
    draw_rows(target, p, [&](Color* dst, const Color* src, std::int32_t count) { row(dst, src, count, keyed, a); });
}

// Opacity 255 gets no memcpy shortcut here, since each texel's own alpha still decides its weight.
void draw_image_alpha(Image* target, std::int32_t x, std::int32_t y, const Image* source, std::int32_t opacity) {
    if (opacity < 1 || opacity > 255) return;
    Placement p{};
    if (!place(target, x, y, source, p)) return;
    const ImageAlphaRow row = active_rows().alpha_row;
    const auto a = static_cast<std::uint32_t>(opacity);
    draw_rows(target, p, [&](Color* dst, const Color* src, std::int32_t count) { row(dst, src, count, a); });
}

}  // namespace vrell
