#include <vrell/draw/print_text.h>
#include <vrell/draw/print_text_internal.h>

#include <cmath>

#include <vrell/runtime/primitives.h>
#include <vrell/runtime/screen.h>

namespace vrell {

namespace {

constexpr std::int64_t GLYPH_ADVANCE = 8;
constexpr std::int64_t LINE_ADVANCE = 12;
constexpr double TAB_WIDTH = 40.0;
constexpr std::int64_t TAB_LOOK_AHEAD = 2;
// Pens below this magnitude convert to float exactly, so a run of glyphs
// drawn from one position lands where glyph-by-glyph drawing puts each.
constexpr std::int64_t EXACT_FLOAT = 1 << 24;

// Draws the glyphs of a run of printable bytes from the pen on. While the
// caller holds the screen lock, the whole run is one runtime call (the same
// glyphs at the same places); otherwise each glyph is its own call, which
// takes and releases the lock around it.
void draw_run(std::string_view run, std::int64_t pen_x, std::int64_t pen_y, Color colour) {
    const std::int64_t run_end = pen_x + GLYPH_ADVANCE * static_cast<std::int64_t>(run.size());
    if (screen_locked() && pen_x > -EXACT_FLOAT && run_end < EXACT_FLOAT && pen_y > -EXACT_FLOAT &&
        pen_y < EXACT_FLOAT) {
        draw_text(nullptr, run.data(), static_cast<std::int32_t>(run.size()), static_cast<float>(pen_x),
                  static_cast<float>(pen_y), colour, nullptr);
        return;
    }
    for (const char& ch : run) {
        draw_text(nullptr, &ch, 1, static_cast<float>(pen_x), static_cast<float>(pen_y), colour, nullptr);
        pen_x += GLYPH_ADVANCE;
    }
}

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
    std::size_t i = 0;
    while (i < text.size()) {
        switch (static_cast<unsigned char>(text[i])) {
        case 9:
            pen_x = tab_stop(pen_x);
            ++i;
            break;
        case 10:
        case 13:
            pen_x = start_x;
            pen_y += LINE_ADVANCE;
            ++i;
            break;
        default: {
            // Up to the next control byte (and never more than a call takes).
            std::size_t end = i + 1;
            while (end < text.size() && end - i < 0x10000) {
                const unsigned char c = static_cast<unsigned char>(text[end]);
                if (c == 9 || c == 10 || c == 13) break;
                ++end;
            }
            draw_run(text.substr(i, end - i), pen_x, pen_y, colour);
            pen_x += GLYPH_ADVANCE * static_cast<std::int64_t>(end - i);
            i = end;
            break;
        }
        }
    }
}

}  // namespace vrell
