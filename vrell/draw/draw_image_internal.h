// Internal: the per-pixel rules of draw_image and draw_image_alpha, and the
// row procedures (plain and AVX2) that apply them, for the draws, their
// tests and their benchmarks.
#pragma once

#include <cstdint>

#include <vrell/runtime/color.h>

namespace vrell {

inline constexpr Color IMAGE_KEY_BITS = MASK_COLOR & 0x00FFFFFFu;

// The blitter's blend of texel s over pixel d at opacity a (1 to 254).
constexpr Color image_blend(Color s, Color d, std::uint32_t a) {
    const std::uint32_t ad = d >> 24;
    if (ad == 0) return s;
    const std::uint32_t keep = 256 - a;
    if (ad == 255) {
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8)
            out |= (((d >> shift) & 0xFFu) * keep + ((s >> shift) & 0xFFu) * a) >> 8 << shift;
        return out;
    }
    const std::uint32_t t = ad * keep;
    const std::uint32_t total = t + 256 * a;
    std::uint32_t out = (total >> 8) << 24;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (t * ((d >> shift) & 0xFFu) + 256 * a * ((s >> shift) & 0xFFu)) / total << shift;
    return out;
}

// Texel s over pixel d by its own alpha scaled by opacity (1 to 255).
constexpr Color image_alpha_over(Color s, Color d, std::uint32_t opacity) {
    const std::uint32_t e = ((s >> 24) * opacity + 127) / 255;
    if (e == 0) return d;
    const std::uint32_t k = (d >> 24) * (255 - e);
    const std::uint32_t total = 255 * e + k;
    std::uint32_t out = (total + 127) / 255 << 24;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (255 * e * ((s >> shift) & 0xFFu) + k * ((d >> shift) & 0xFFu) + total / 2) / total << shift;
    return out;
}

// count texels of a row from src over dst: draw_image's rule (opacity 1 to
// 255, keyed or not) and draw_image_alpha's.
using ImageRow = void (*)(Color* dst, const Color* src, std::int32_t count, bool keyed, std::uint32_t opacity);
using ImageAlphaRow = void (*)(Color* dst, const Color* src, std::int32_t count, std::uint32_t opacity);

void image_row_plain(Color* dst, const Color* src, std::int32_t count, bool keyed, std::uint32_t opacity);
void image_alpha_row_plain(Color* dst, const Color* src, std::int32_t count, std::uint32_t opacity);
// The same pixels in AVX2 vectors; call only where the CPU has AVX2.
void image_row_avx2(Color* dst, const Color* src, std::int32_t count, bool keyed, std::uint32_t opacity);
void image_alpha_row_avx2(Color* dst, const Color* src, std::int32_t count, std::uint32_t opacity);

// Whether this build and CPU have the AVX2 rows.
bool image_rows_avx2_available();

// Makes the draws use the vector rows (where available) or the plain ones;
// returns whether they now use the vector rows. Chosen at the first draw
// otherwise, by the CPU and VRELL_SIMD.
bool image_rows_use_vectors(bool vectors);

}  // namespace vrell
