// Glyph drawing: each byte of the text one glyph of a built-in font, set
// pixels written through the shared raster path (clipping, blending, lock).

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <vrell/runtime/font.h>
#include <vrell/runtime/primitives.h>
#include <vrell/runtime/raster_internal.h>
#include <vrell/runtime/rounding.h>
#include <vrell/runtime/switch_internal.h>
#include <vrell/runtime/text_internal.h>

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

// For every 8-pixel glyph row, a word of all ones for each set pixel (bit 0
// the leftmost), so that a whole row is written as one masked select.
constexpr std::array<std::array<Color, 8>, 256> ROW_MASKS = [] {
    std::array<std::array<Color, 8>, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned k = 0; k < 8; ++k) masks[bits][k] = (bits >> k) & 1u ? 0xFFFFFFFFu : 0u;
    return masks;
}();

// Writes color into the set pixels of one whole glyph row at p[0..7]; the
// clear ones keep their value.
inline void write_row(Color* p, unsigned bits, Color color) {
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(static_cast<int>(color));
    const __m128i m0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ROW_MASKS[bits].data()));
    const __m128i m1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ROW_MASKS[bits].data() + 4));
    __m128i* q = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(q, _mm_or_si128(_mm_and_si128(m0, c), _mm_andnot_si128(m0, _mm_loadu_si128(q))));
    _mm_storeu_si128(q + 1, _mm_or_si128(_mm_and_si128(m1, c), _mm_andnot_si128(m1, _mm_loadu_si128(q + 1))));
#else
    for (unsigned k = 0; k < 8; ++k) p[k] = (p[k] & ~ROW_MASKS[bits][k]) | (color & ROW_MASKS[bits][k]);
#endif
}

// The rows of a glyph wholly inside the canvas, opaque: every row written
// whole, blank ones too, so that the loop has no branch that depends on the
// glyph's shape; a glyph with no set pixel writes nothing.
// The 8-row font, the one text uses, gets loops of a fixed length.
inline bool blank_glyph(const std::uint8_t* rows, std::int64_t height) {
    if (height == 8) {
        std::uint64_t all = 0;
        std::memcpy(&all, rows, 8);
        return all == 0;
    }
    unsigned any = 0;
    for (std::int64_t j = 0; j < height; ++j) any |= rows[j];
    return any == 0;
}

struct PlainRows {
    static void write(Color* p, const std::uint8_t* rows, std::int64_t height, std::int64_t row_words, Color color) {
        if (blank_glyph(rows, height)) return;
        if (height == 8) {
            for (std::size_t j = 0; j < 8; ++j, p += row_words) write_row(p, rows[j], color);
            return;
        }
        for (std::int64_t j = 0; j < height; ++j, p += row_words) write_row(p, rows[j], color);
    }
};

#if defined(__x86_64__) || defined(__i386__)
// The same with a whole 8-pixel row in one AVX2 select.
struct Avx2Rows {
    [[gnu::target("avx2")]] static void write(Color* p, const std::uint8_t* rows, std::int64_t height,
                                              std::int64_t row_words, Color color) {
        if (blank_glyph(rows, height)) return;
        if (height == 8) {
            for (std::int64_t j = 0; j < 8; ++j, p += row_words) row(p, rows[j], color);
            return;
        }
        for (std::int64_t j = 0; j < height; ++j, p += row_words) row(p, rows[j], color);
    }
    [[gnu::target("avx2")]] static void row(Color* p, unsigned bits, Color color) {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ROW_MASKS[bits].data()));
        __m256i* q = reinterpret_cast<__m256i*>(p);
        _mm256_storeu_si256(q, _mm256_blendv_epi8(_mm256_loadu_si256(q), _mm256_set1_epi32(static_cast<int>(color)), m));
    }
};
#endif

// One glyph with its top-left corner at (gx, top), clipped to the canvas
// once: the visible columns as a bit mask, the visible rows as a range.
template <class ROWS>
[[gnu::always_inline]] inline void draw_glyph(const RasterTarget& t, std::span<const std::uint8_t> rows,
                                              std::int64_t gx, std::int64_t top) {
    const Canvas& c = t.canvas;
    const std::int64_t first_col = gx < 0 ? -gx : 0;
    const std::int64_t end_col = c.width - gx < 8 ? c.width - gx : 8;
    if (first_col >= end_col) return;
    const unsigned columns = (0xFFu >> (8 - end_col)) & (0xFFu << first_col) & 0xFFu;
    const std::int64_t height = static_cast<std::int64_t>(rows.size());
    const std::int64_t first_row = top < 0 ? -top : 0;
    const std::int64_t end_row = c.height - top < height ? c.height - top : height;
    const std::int64_t row_words = c.pitch / 4;
    if (!t.blend && columns == 0xFFu && first_row == 0 && end_row == height) {
        ROWS::write(c.pixels + top * row_words + gx, rows.data(), height, row_words, t.color);
        return;
    }
    for (std::int64_t j = first_row; j < end_row; ++j) {
        const unsigned bits = rows[static_cast<std::size_t>(j)] & columns;
        if (bits == 0) continue;
        Color* row = c.pixels + (top + j) * row_words;
        if (!t.blend && columns == 0xFFu) {
            write_row(row + gx, bits, t.color);
            continue;
        }
        // Visit only the set bits, lowest (leftmost pixel) first.
        for (unsigned b = bits; b != 0; b &= b - 1) {
            Color& p = row[gx + std::countr_zero(b)];
            p = t.blend ? primitive_blend(p, t.color) : t.color;
        }
    }
}

// Glyphs first to length - 1 of the text, glyph i at left + 8 i.
template <class ROWS>
[[gnu::always_inline]] inline void draw_glyphs(const RasterTarget& t, const Font& font, const char* text,
                                               std::int64_t first, std::int64_t length, std::int64_t left,
                                               std::int64_t top) {
    for (std::int64_t i = first; i < length; ++i) {
        const std::int64_t gx = left + 8 * i;
        if (gx >= t.canvas.width) break;
        draw_glyph<ROWS>(t, font_glyph(font, static_cast<std::uint8_t>(text[i])), gx, top);
    }
}

using GlyphLoop = void (*)(const RasterTarget&, const Font&, const char*, std::int64_t, std::int64_t, std::int64_t,
                           std::int64_t);

void glyphs_plain(const RasterTarget& t, const Font& font, const char* text, std::int64_t first, std::int64_t length,
                  std::int64_t left, std::int64_t top) {
    draw_glyphs<PlainRows>(t, font, text, first, length, left, top);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void glyphs_avx2(const RasterTarget& t, const Font& font, const char* text,
                                         std::int64_t first, std::int64_t length, std::int64_t left,
                                         std::int64_t top) {
    draw_glyphs<Avx2Rows>(t, font, text, first, length, left, top);
}
#endif

GlyphLoop pick_glyphs(bool vectors) {
#if defined(__x86_64__) || defined(__i386__)
    if (vectors && __builtin_cpu_supports("avx2")) return glyphs_avx2;
#endif
    (void)vectors;
    return glyphs_plain;
}

GlyphLoop& glyphs() {
    static GlyphLoop loop = pick_glyphs(simd_switch_allows_avx2());
    return loop;
}

}  // namespace

bool glyph_rows_use_vectors(bool vectors) {
    glyphs() = pick_glyphs(vectors);
    return glyphs() != glyphs_plain;
}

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
        glyphs()(t, *font, text, first, length, left, top);
    }
    raster_end(t, top, top + font->height - 1);
}

}  // namespace vrell
