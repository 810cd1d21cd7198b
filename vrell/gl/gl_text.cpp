#include <vrell/gl/gl.h>

#include <cmath>

#include <vrell/gl/gl_internal.h>
#include <vrell/runtime/font.h>
#include <vrell/runtime/rounding.h>
#include <vrell/runtime/screen.h>

namespace vrell {

namespace {
constexpr std::int64_t GLYPH_ADVANCE = 8;
constexpr std::int64_t LINE_STEP = 12;  // font units at every scale
constexpr double TAB_STOP = 70.0;

// The pen in font units. 64 bits: a start near the 32-bit limit plus any
// number of glyphs stays exact (and exact in a double, below 2^53).
struct Pen {
    std::int64_t x, y;
};

// One pixel cell of a glyph at font position (u, v).
void cell(std::int64_t u, std::int64_t v, Color colour, double scale) {
    const auto fu = static_cast<double>(u);
    const auto fv = static_cast<double>(v);
    if (scale == 1.0) {
        gl_point_at(round_half_even(fu * scale), round_half_even(fv * scale), colour);
        return;
    }
    gl_quad_at(round_half_even(fu * scale), round_half_even(fv * scale), round_half_even((fu + 1.0) * scale),
               round_half_even((fv + 1.0) * scale), colour);
}

void glyph(Pen pen, std::uint8_t ch, Color foreground, Color background, double scale) {
    const bool with_background = background > 0x00FFFFFFu;
    const auto rows = font_glyph(FONT_8X14, ch);
    for (std::int64_t j = 0; j < static_cast<std::int64_t>(rows.size()); ++j) {
        const std::uint8_t bits = rows[static_cast<std::size_t>(j)];
        for (std::int64_t k = 0; k < 8; ++k) {
            if ((bits >> k) & 1u)
                cell(pen.x + k, pen.y + j, foreground, scale);
            else if (with_background)
                cell(pen.x + k, pen.y + j, background, scale);
        }
    }
}
}  // namespace

void gl_text(std::int32_t x, std::int32_t y, std::string_view text, Color foreground, Color background,
             double scale) {
    if (text.empty() || !(scale > 0.0) || !screen_opengl()) return;
    Pen pen{x, y};
    const std::int64_t start_x = x;
    for (const char c : text) {
        const auto ch = static_cast<std::uint8_t>(c);
        if (ch == 9) {
            pen.x = static_cast<std::int64_t>(std::floor(static_cast<double>(pen.x + 2) / TAB_STOP + 1.0) * TAB_STOP);
        } else if (ch == 10 || ch == 13) {
            pen.x = start_x;
            pen.y += LINE_STEP;
        } else {
            glyph(pen, ch, foreground, background, scale);
            pen.x += GLYPH_ADVANCE;
        }
    }
}

}  // namespace vrell
