// Glyph drawing: each byte of the text one glyph of a built-in font, set
// pixels written through the shared raster path (clipping, blending, lock).

#include <bit>
#include <cmath>
#include <cstdint>

#include <vrell/runtime/font.h>
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/raster_internal.h>
#include <vrell/runtime/rounding.h>

namespace vrell {

namespace {

// Beyond this distance from the origin no glyph of any text can reach a
// canvas (widths are 32-bit, a text at most 2^31 glyphs of 8 pixels).
constexpr double FAR_AWAY = 0x1p40;

// Rounds to the nearest integer, ties to even. False for NaN and for values so
// far out that nothing can be drawn, which also keeps the conversion defined.
bool round_coordinate(float v, std::int64_t* out) {
    const double r = round_half_even(static_cast<double>(v));
    if (!(std::fabs(r) <= FAR_AWAY)) return false;
    *out = static_cast<std::int64_t>(r);
    return true;
}

}  // namespace

void draw_text(Image* target, const char* text, std::int32_t length, float x, float y, Color color,
               const Font* font) {
    if (text == nullptr || length <= 0) return;
    if (font == nullptr) font = &FONT_8X8;
    if (font->bitmap == nullptr || font->height <= 0) return;
    std::int64_t left = 0;
    std::int64_t top = 0;
    if (!round_coordinate(x, &left) || !round_coordinate(y, &top)) return;

    RasterTarget t = raster_begin(target, color);
    if (t.canvas.pixels != nullptr && top < t.canvas.height && top + font->height > 0) {
        // Glyphs wholly left of the canvas are skipped at once, not one by one.
        const std::int64_t first = left >= 0 ? 0 : -left / 8;
        for (std::int64_t i = first; i < length; ++i) {
            const std::int64_t gx = left + 8 * i;
            if (gx >= t.canvas.width) break;
            const auto rows = font_glyph(*font, static_cast<std::uint8_t>(text[i]));
            for (std::int32_t j = 0; j < font->height; ++j) {
                // Visit only the set bits, lowest (leftmost pixel) first.
                for (unsigned bits = rows[static_cast<std::size_t>(j)]; bits != 0; bits &= bits - 1)
                    raster_put(t, gx + std::countr_zero(bits), top + j);
            }
        }
    }
    raster_end(t);
}

}  // namespace vrell
