// One-to-one image draws: every texel of the source lands on exactly one
// pixel of the target, the source's top-left texel at (x, y), clipped to the
// target; no scaling, no turning, no texel shown twice or left out.
//
// draw_image(target, x, y, source, transparent, opacity) writes each texel s
// over its pixel d by draw_rotozoom's colour key and blend (rotozoom.h):
//   - transparent not 0: a texel whose low 24 bits are 0xFF00FF (MASK_COLOR,
//     whatever its alpha byte) leaves its pixel unchanged;
//   - opacity 255, or d's alpha byte Ad 0: d becomes s, all 32 bits;
//   - Ad 255: each of red, green and blue becomes
//     (Cd * (256 - a) + Cs * a) >> 8 with a = opacity, alpha 255;
//   - Ad 1 to 254: t = Ad * (256 - a), A = t + 256 * a, each colour
//     (t * Cd + 256 * a * Cs) / A (unsigned, remainder dropped), alpha A >> 8.
//   The source's alpha byte never enters the arithmetic.
//
// draw_image_alpha(target, x, y, source, opacity) lays each texel over its
// pixel by the texel's own alpha As, scaled by opacity (source-over of
// unpremultiplied colours, for PNG sprites):
//   - e = (As * opacity + 127) / 255, the nearest integer to As * opacity /
//     255 (no value lies half-way);
//   - e = 0: d unchanged;
//   - otherwise k = Ad * (255 - e) and D = 255 * e + k; the new alpha is
//     (D + 127) / 255 and each of red, green and blue
//     (255 * e * Cs + k * Cd + D / 2) / D, both divisions rounding to the
//     nearest integer (half-way up). Onto an opaque pixel (Ad 255) that is
//     (e * Cs + (255 - e) * Cd + 127) / 255 with alpha 255; onto a clear one
//     (Ad 0) the texel's colour with alpha e; e = 255 puts the texel's colour
//     with alpha 255.
//
// Both: opacity outside 1 to 255 draws nothing. target nullptr is the
// screen, whose lock is taken for the call when the caller does not hold it
// (no screen: nothing is drawn). Target and source are 32-bit images of
// either layout (image.h), the source only read; either with no 32-bit rows,
// or a null source, draws nothing. A source whose pixels share memory with
// the target's (the same image, say) is read as it was before the call.
//
// The rows are drawn by the plain code or, where the CPU has AVX2, by
// vectors that write the same pixels; VRELL_SIMD=scalar or sse4 keeps the
// plain code, as for the blitter.
#pragma once

#include <cstdint>

#include <vrell/runtime/image.h>

namespace vrell {

void draw_image(Image* target, std::int32_t x, std::int32_t y, const Image* source, std::int32_t transparent,
                std::int32_t opacity);

void draw_image_alpha(Image* target, std::int32_t x, std::int32_t y, const Image* source, std::int32_t opacity);

}  // namespace vrell
