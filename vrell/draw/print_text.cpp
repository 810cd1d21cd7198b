#include <vrell/draw/print_text.h>
#include <vrell/draw/print_text_internal.h>

#include <cmath>

#include <vrell/runtime/primitives.h>

namespace vrell {

namespace {

constexpr std::int64_t GLYPH_ADVANCE = 8;
constexpr std::int64_t LINE_ADVANCE = 12;
constexpr double TAB_WIDTH = 40.0;
constexpr std::int64_t TAB_LOOK_AHEAD = 2;

}  // namespace

std::int64_t tab_stop(std::int64_t x) {
    // In double precision, in this order: exact for every pen a text can reach.
    return static_cast<std::int64_t>(
        std::floor(static_cast<double>(x + TAB_LOOK_AHEAD) / TAB_WIDTH + 1.0) * TAB_WIDTH);
}

void print_text(std::int32_t x, std::int32_t y, std::string_view text, Color colour) {
    if (text.empty()) return;
    // The pen is wider than the arguments so that a long text near the edge
    // of the coordinate range moves off screen instead of overflowing.
    const std::int64_t start_x = x;
    std::int64_t pen_x = x;
    std::int64_t pen_y = y;
    for (const char ch : text) {
        switch (static_cast<unsigned char>(ch)) {
        case 9:
            pen_x = tab_stop(pen_x);
            break;
        case 10:
        case 13:
            pen_x = start_x;
            pen_y += LINE_ADVANCE;
            break;
        default:
            draw_text(nullptr, &ch, 1, static_cast<float>(pen_x), static_cast<float>(pen_y), colour, nullptr);
            pen_x += GLYPH_ADVANCE;
            break;
        }
    }
}

}  // namespace vrell
